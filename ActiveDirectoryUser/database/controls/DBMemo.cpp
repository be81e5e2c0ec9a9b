#include "DBMemo.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace qmad::db {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent), link_(this, [this] { reread(); }) {
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::edited);
    reread();
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
    QPlainTextEdit::keyPressEvent(event);
    // Enter belongs to the memo: never let a dialog turn it into its default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

static QString toDisplay(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void DBMemo::reread() {
    // Without a row to edit the memo is read-only, so assistive technology does not offer
    // it for typing.
    const bool readOnly = !link_.canEdit();
    if (isReadOnly() != readOnly)
        setReadOnly(readOnly);
    const QString text = link_.hasRow() ? toDisplay(link_.value().toString()) : QString();
    if (toPlainText() == text)
        return;
    loading_ = true;
    setPlainText(text);
    loading_ = false;
}

void DBMemo::edited() {
    if (loading_)
        return;
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // The stored text (with its CR LF line ends) must fit the column: a change that does
    // not fit is taken back, as a single-line field refuses the character.
    const int length = link_.maxLength();
    if (length > 0 && text.size() > length) {
        const int position = textCursor().position();
        loading_ = true;
        setPlainText(link_.hasRow() ? toDisplay(link_.value().toString()) : QString());
        loading_ = false;
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::min(position, int(toPlainText().size())));
        setTextCursor(cursor);
        return;
    }
    if (!link_.write(text))
        reread();
}

}  // namespace qmad::db
