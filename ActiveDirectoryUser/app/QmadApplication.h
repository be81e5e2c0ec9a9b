#pragma once

#include <QApplication>

// The application object: an error that escapes an event handler reaches the general error
// handler here and never crosses the event loop; the program goes on running.
class QmadApplication : public QApplication {
    Q_OBJECT
public:
    QmadApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
