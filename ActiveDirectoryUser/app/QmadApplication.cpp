/*
 * Passes every event on to QApplication, and shows any exception that escapes a handler in the
 * general error box.
 */
#include "QmadApplication.h"

#include "Messages.h"

QmadApplication::QmadApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QmadApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}
