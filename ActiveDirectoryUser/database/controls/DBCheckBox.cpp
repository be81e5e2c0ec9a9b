/*
 * Maps the bound field's text onto the three check states and turns a user click into a written
 * value. reread(), which the FieldLink runs on every relayed change and after each setter,
 * recomputes the state from the current row. nextCheckState(), which QCheckBox calls on a click
 * instead of cycling its own states, starts the edit, writes checkedValue_ or uncheckedValue_, and
 * then re-reads.
 */
#include "DBCheckBox.h"

namespace qmad::db {

DBCheckBox::DBCheckBox(QWidget* parent) : QCheckBox(parent), link_(this, [this] { reread(); }) {
    // Tristate is needed so PartiallyChecked can be shown; the nextCheckState override keeps a
    // click from ever moving into it.
    setTristate(true);
    setCaptionLeft(true);
    reread();
}

void DBCheckBox::setValueChecked(const QString& value) {
    checkedValue_ = value;
    reread();
}

void DBCheckBox::setValueUnchecked(const QString& value) {
    uncheckedValue_ = value;
    reread();
}

void DBCheckBox::setCaptionLeft(bool left) {
    // RightToLeft mirrors the widget, so the caption is drawn to the left of the box.
    setLayoutDirection(left ? Qt::RightToLeft : Qt::LeftToRight);
}

// With the defaults "T" and "F": "t" gives Checked, "F" gives Unchecked, and "" or "X" gives
// PartiallyChecked. If both values are set equal, Checked wins because it is tested first.
Qt::CheckState DBCheckBox::stateFor(const QVariant& value) const {
    if (value.isNull())
        return Qt::PartiallyChecked;
    const QString text = value.toString();
    if (text.compare(checkedValue_, Qt::CaseInsensitive) == 0)
        return Qt::Checked;
    if (text.compare(uncheckedValue_, Qt::CaseInsensitive) == 0)
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

void DBCheckBox::reread() {
    Qt::CheckState state = Qt::Unchecked;
    // No field name gives Unchecked; a field name but no current row gives PartiallyChecked.
    if (!link_.dataField().isEmpty())
        state = link_.hasRow() ? stateFor(link_.value()) : Qt::PartiallyChecked;
    if (checkState() != state)
        setCheckState(state);
}

void DBCheckBox::nextCheckState() {
    // An unbound box or a refused edit changes nothing; the click itself still goes on to emit
    // clicked().
    if (!link_.isBound() || !link_.startEdit())
        return;
    // Read again: starting the edit may have started a new, empty row.
    const bool check = stateFor(link_.value()) != Qt::Checked;
    // A cleared or greyed box writes the checked value, and a checked box writes the unchecked
    // value.
    link_.write(check ? checkedValue_ : uncheckedValue_);
    reread();
}

}  // namespace qmad::db
