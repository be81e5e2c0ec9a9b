#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace qmad::app {

// The main window's default and cancel buttons. A plain main window has none (QPushButton's
// default only works in dialogs), so this filter watches key presses meant for the window's
// widgets: Enter presses the default button and Esc the cancel button, except where a
// control needs the key itself:
//  - a focused push button takes Enter itself (it is clicked);
//  - an editable multi-line text keeps Enter;
//  - open drop-down lists and other pop-ups are windows of their own and are not watched.
// Keys with Ctrl, Alt or Shift pass through unchanged.
class DefaultButtonFilter : public QObject {
    Q_OBJECT
public:
    DefaultButtonFilter(QWidget* window, QAbstractButton* defaultButton,
                        QAbstractButton* cancelButton);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QAbstractButton> default_;
    QPointer<QAbstractButton> cancel_;
};

}  // namespace qmad::app
