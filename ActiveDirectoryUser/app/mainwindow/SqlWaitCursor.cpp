#include "SqlWaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace qmad::app {

// The arrow with an hourglass: the program can still be seen to be alive while it waits.
void SqlWaitCursor::show() {
    if (shown_) {
        QApplication::changeOverrideCursor(QCursor(Qt::BusyCursor));
        return;
    }
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    shown_ = true;
}

void SqlWaitCursor::restore() {
    if (!shown_)
        return;
    QApplication::restoreOverrideCursor();
    shown_ = false;
}

}  // namespace qmad::app
