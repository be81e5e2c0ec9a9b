#include "DBEdit.h"

#include <QEvent>

namespace qmad::db {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), link_(this, [this] { reread(); }) {
    // Every change of the text but our own re-reading is an edit: typing, and text that
    // assistive technology sets (a screen reader's or a dictation tool's set-text).
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!loading_)
            edited(text);
    });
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
    if (event->type() == QEvent::ReadOnlyChange) {
        if (!followingRow_)
            readOnlyByOwner_ = isReadOnly();
        updateEditable();
        updateShading();
    }
}

void DBEdit::setReadOnly(bool readOnly) {
    readOnlyByOwner_ = readOnly;
    updateEditable();
}

void DBEdit::updateEditable() {
    // Without a row to edit the field is read-only, so assistive technology does not offer
    // it for typing; the owner's own choice (setReadOnly) comes back with the row.
    const bool readOnly = readOnlyByOwner_ || !link_.canEdit();
    if (isReadOnly() == readOnly)
        return;
    followingRow_ = true;
    QLineEdit::setReadOnly(readOnly);
    followingRow_ = false;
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
    if (this->text() != text) {
        loading_ = true;
        setText(text);
        loading_ = false;
    }
    updateEditable();
}

void DBEdit::edited(const QString& text) {
    if (!link_.write(text))
        reread();  // nothing to edit: show the field as it is
}

}  // namespace qmad::db
