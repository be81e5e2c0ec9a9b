#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace qmad::directory {

// The one message of a listing that ended before the directory had handed over every
// object: how many were listed, an empty line, and why it ended.
QString IncompleteListText(int listed, const QString& cause);

// What a list that is not the whole answer says by itself, in its line beside it.
enum class ListKind {
    Accounts,            // the account tree
    AccountsWithRights,  // the account tree with "Visa endast de som redan har rättigheter"
    Users,               // the test window's user list
    Groups,              // the test window's groups of the chosen user
};
// Stopped with "Stoppa": how many were listed and that the list is not all there is.
QString StoppedListLine(ListKind kind, int listed);
// Ended by the directory (or the database) before it was whole.
QString IncompleteListLine(ListKind kind, int listed);

// The line beside a list: `text` shown in `line` and given to `list` as its accessible
// description, so a screen reader says it with the list; `cause` (why the list ended) as the
// line's tool tip. An empty text hides the line: the list is whole.
void ShowListLine(QLabel* line, QWidget* list, const QString& text, const QString& cause = {});

}  // namespace qmad::directory
