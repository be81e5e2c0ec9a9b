#include "DBEdit.h"

#include <QEvent>

namespace qmad::db {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), link_(this, [this] { reread(); }) {
    connect(this, &QLineEdit::textEdited, this, &DBEdit::edited);
    updateShading();
    reread();
}

void DBEdit::setPasswordChar(QChar mask) {
    setEchoMode(QLineEdit::Password);
    setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: %1 }").arg(mask.unicode()));
}

void DBEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange)
        updateShading();
}

void DBEdit::updateShading() {
    // Shaded like the dialog behind it, so a read-only field reads as "not for typing".
    QPalette pal = palette();
    pal.setBrush(QPalette::Base, isReadOnly() ? QPalette().brush(QPalette::Window)
                                              : QPalette().brush(QPalette::Base));
    setPalette(pal);
}

void DBEdit::reread() {
    // No more may be typed than the column holds (the database would refuse the row).
    // Set only on a change: setting it puts the cursor at the end of the text.
    const int length = link_.maxLength() > 0 ? link_.maxLength() : 32767;
    if (maxLength() != length)
        setMaxLength(length);
    const QString text = link_.hasRow() ? link_.value().toString() : QString();
    if (this->text() != text)
        setText(text);
}

void DBEdit::edited(const QString& text) {
    if (!link_.write(text))
        reread();  // nothing to edit: show the field as it is
}

}  // namespace qmad::db
