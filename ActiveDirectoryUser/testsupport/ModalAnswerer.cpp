/*
 * Answers modal dialogs in a test from a queue of prepared actions, polling the active modal
 * widget every 10 ms from the event loop. A test queues answers with pressOk, pressButton,
 * pressStandard, reject or act, in the order the dialogs will appear, and then calls
 * waitUntilAnswered. poll passes each newly seen modal dialog to answer. answer records what the
 * dialog showed and which button got clicked, and runs the next queued action. With the queue
 * empty, it rejects the dialog and counts it as unexpected.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace qmad::testsupport {

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_.start();
}

ModalAnswerer::~ModalAnswerer() = default;

// Strips mnemonic ampersands. "&Save && Close" becomes "Save & Close": the regex removes every &
// not followed by another &, which includes the second & of the pair.
QString ModalAnswerer::plainCaption(const QString& caption) {
    QString plain = caption;
    plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return plain.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

namespace {

// A QMessageBox gives its own button list; any other widget gives every button among its
// descendants.
QList<QAbstractButton*> buttonsOf(QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        return box->buttons();
    return dialog->findChildren<QAbstractButton*>();
}

// The first button in list order whose stripped caption matches, ignoring case; null when none
// does.
QAbstractButton* buttonByCaption(QWidget* dialog, const QString& caption) {
    for (QAbstractButton* b : buttonsOf(dialog)) {
        if (ModalAnswerer::plainCaption(b->text()).compare(caption, Qt::CaseInsensitive) == 0)
            return b;
    }
    return nullptr;
}

// A modal widget that is not a QDialog can only be closed.
void closeDialog(QWidget* dialog, bool accept) {
    if (auto* d = qobject_cast<QDialog*>(dialog))
        accept ? d->accept() : d->reject();
    else
        dialog->close();
}

}  // namespace

// Tries the box's standard Ok button, then a button captioned OK; without either, the dialog is
// accepted.
ModalAnswerer& ModalAnswerer::pressOk() {
    queue_.append([](QWidget* dialog) {
        QAbstractButton* ok = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            ok = box->button(QMessageBox::Ok);
        if (!ok)
            ok = buttonByCaption(dialog, QStringLiteral("OK"));
        if (ok)
            ok->click();
        else
            closeDialog(dialog, true);
    });
    return *this;
}

// The caption is stripped once, when the answer is queued.
ModalAnswerer& ModalAnswerer::pressButton(const QString& caption) {
    const QString wanted = plainCaption(caption);
    queue_.append([wanted](QWidget* dialog) {
        if (QAbstractButton* b = buttonByCaption(dialog, wanted)) {
            b->click();
            return;
        }
        qWarning("ModalAnswerer: no button \"%s\"; dialog rejected", qPrintable(wanted));
        closeDialog(dialog, false);
    });
    return *this;
}

ModalAnswerer& ModalAnswerer::pressStandard(QMessageBox::StandardButton which) {
    queue_.append([which](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (QAbstractButton* b = box ? box->button(which) : nullptr) {
            b->click();
            return;
        }
        qWarning("ModalAnswerer: no such standard button; dialog rejected");
        closeDialog(dialog, false);
    });
    return *this;
}

ModalAnswerer& ModalAnswerer::reject() {
    queue_.append([](QWidget* dialog) { closeDialog(dialog, false); });
    return *this;
}

ModalAnswerer& ModalAnswerer::act(Action action) {
    queue_.append(std::move(action));
    return *this;
}

// Spins the event loop in 10 ms steps so the poll timer can run. It is true once every queued
// action has been taken, whatever those actions achieved.
bool ModalAnswerer::waitUntilAnswered(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!queue_.isEmpty() && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return queue_.isEmpty();
}

void ModalAnswerer::poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    // Drops dialogs that were deleted or hidden, so a dialog shown again later is answered anew.
    handled_.removeIf([](const QPointer<QWidget>& p) { return !p || !p->isVisible(); });
    if (!dialog || !dialog->isVisible())
        return;
    // A dialog stays the active modal widget until its close takes effect, so one already answered
    // is skipped.
    for (const QPointer<QWidget>& done : handled_) {
        if (done == dialog)
            return;  // still closing after its answer
    }
    handled_.append(dialog);
    answer(dialog);
}

void ModalAnswerer::answer(QWidget* dialog) {
    SeenDialog seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.objectName = dialog->objectName();
    seen.title = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons.append(plainCaption(b->text()));
    }
    // The clicked button is held in a QPointer because it may be deleted when the dialog closes.
    // The watch connections are made before the action runs, so the action's click is recorded,
    // and they are removed afterwards.
    QPointer<QAbstractButton> pressed;
    auto remember = [&pressed](QAbstractButton* b) { pressed = b; };
    QList<QMetaObject::Connection> watch;
    for (QAbstractButton* b : buttonsOf(dialog))
        watch.append(connect(b, &QAbstractButton::clicked, this, [remember, b] { remember(b); }));

    if (queue_.isEmpty()) {
        ++unexpected_;
        qWarning("ModalAnswerer: unexpected modal dialog \"%s\" (%s) closed",
                 qPrintable(seen.title), qPrintable(seen.text));
        closeDialog(dialog, false);
    } else {
        // The action is taken from the queue before it runs, so the queue already shows it as used
        // while it executes.
        const Action action = queue_.takeFirst();
        action(dialog);
    }
    for (const auto& c : watch)
        disconnect(c);
    if (pressed)
        seen.pressed = plainCaption(pressed->text());
    seen_.append(seen);
}

}  // namespace qmad::testsupport
