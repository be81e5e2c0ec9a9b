#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace qmad::testsupport {

// What a modal dialog showed when it was answered.
struct SeenDialog {
    QString className;  // e.g. "QMessageBox", "TAboutBox"
    QString objectName;
    QString title;  // window title
    QString text;   // a message box's text (empty for other dialogs)
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;  // a message box's button captions, "&" removed
    QString pressed;      // the caption of the button that was pressed, if any
};

// Answers modal dialogs from a timer, so a test can drive a window whose action opens a
// message box or an editor and blocks in its exec(). Queue one answer per dialog you
// expect, then trigger the action:
//
//     qmad::testsupport::ModalAnswerer answer;
//     answer.pressOk();
//     QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
//     QCOMPARE(answer.seen().size(), 1);
//     QCOMPARE(answer.seen()[0].text, "...");
//
// Answers are used in order, one per modal dialog, the innermost (topmost) first. A modal
// dialog that appears when no answer is left is closed (rejected) and counted in
// unexpected(), so a test never hangs on it. Dialogs are polled every 10 ms while the
// answerer lives.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(QWidget* dialog)>;

    explicit ModalAnswerer(QObject* parent = nullptr);
    ~ModalAnswerer() override;

    // Presses the OK button of the next dialog (a message box's OK, else any button
    // whose caption is OK, else accept()).
    ModalAnswerer& pressOk();
    // Presses the button with this caption ("&" ignored, case ignored).
    ModalAnswerer& pressButton(const QString& caption);
    // Presses a standard button of the next message box.
    ModalAnswerer& pressStandard(QMessageBox::StandardButton button);
    // Closes the next dialog as Esc would (reject()).
    ModalAnswerer& reject();
    // Runs a function on the next dialog; it must close the dialog itself (or leave it to
    // be closed as unexpected at the next poll).
    ModalAnswerer& act(Action action);

    // Everything answered so far, in order.
    const QList<SeenDialog>& seen() const { return seen_; }
    SeenDialog last() const { return seen_.isEmpty() ? SeenDialog{} : seen_.last(); }
    int pending() const { return int(queue_.size()); }
    int unexpected() const { return unexpected_; }
    // Processes events until every queued answer was used; false on time-out.
    bool waitUntilAnswered(int timeoutMs = 5000);

    // The caption of a button without its "&" accelerator marker.
    static QString plainCaption(const QString& caption);

private:
    void poll();
    void answer(QWidget* dialog);

    QTimer timer_;
    QList<Action> queue_;
    QList<SeenDialog> seen_;
    QList<QPointer<QWidget>> handled_;
    int unexpected_ = 0;
};

}  // namespace qmad::testsupport
