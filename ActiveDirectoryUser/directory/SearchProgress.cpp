/*
 * Shows progress for directory actions that run on the user-interface thread. SearchProgress is
 * fed counts through tick from the enumeration and through keepWaiting from the wait hook. It
 * refreshes the screen at most once per tick interval and opens the modal SearchProgressDialog
 * only after the show delay. The dialog records a stop request instead of closing. finish()
 * deletes the dialog and keeps whether a stop was asked for. The two timings are process-wide.
 */
#include "SearchProgress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace qmad::directory {

namespace {
// Shared by every SearchProgress; the static setters change them for all later ticks.
int g_tickInterval = 50;
int g_showDelay = 400;
}  // namespace

SearchProgressDialog::SearchProgressDialog(QWidget* parent, const ProgressCaption& caption)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SearchProgress"));
    setWindowTitle(caption.title);
    setWindowModality(Qt::ApplicationModal);
    auto* text = new QLabel(caption.text, this);
    text->setObjectName(QStringLiteral("SearchLabel"));
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    CountLabel->setMinimumWidth(260);
    StopButton = new QPushButton(QStringLiteral("Stoppa"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setAccessibleDescription(
        caption.counts
            ? QStringLiteral("Avbryter sökningen; de objekt som redan listats finns kvar")
            : QStringLiteral("Avbryter väntan på domänkontrollanten"));
    // "Stoppa", Esc and the close box all end in reject, which only sets the flag.
    connect(StopButton, &QPushButton::clicked, this, &SearchProgressDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StopButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(CountLabel);
    layout->addLayout(buttons);
    CountLabel->setVisible(caption.counts);
    // Starts at "0 objekt listade (0 genomgångna)". The text is set even when the count line is
    // hidden, as it is for a login.
    showCounts(0, 0);
}

void SearchProgressDialog::showCounts(int listed, int examined) {
    CountLabel->setText(QStringLiteral("%1 objekt listade (%2 genomgångna)")
                            .arg(QLocale(QLocale::Swedish).toString(listed),
                                 QLocale(QLocale::Swedish).toString(examined)));
}

void SearchProgressDialog::reject() {
    // The dialog stays up until the search has stopped; it closes it itself.
    stopRequested_ = true;
    // The flag is never reset, and the disabled button shows that the stop is pending.
    StopButton->setEnabled(false);
}

SearchProgress::SearchProgress(QWidget* window, const ProgressCaption& caption)
    : window_(window), caption_(caption) {
    clock_.start();
}

SearchProgress::~SearchProgress() {
    // The QPointer is null if the dialog is already gone; deleting null does nothing.
    delete dialog_.data();
}

bool SearchProgress::tickDue() const {
    // For example, with the last tick at 120 ms and an interval of 50, the next tick is due from
    // 170 ms.
    return clock_.elapsed() - lastTick_ >= g_tickInterval;
}

void SearchProgress::tick(int listed, int examined) {
    listed_ = listed;
    examined_ = examined;
    lastTick_ = clock_.elapsed();
    // finished_ keeps a tick that arrives after finish() from opening a new dialog.
    if (!dialog_ && !finished_ && lastTick_ >= g_showDelay) {
        dialog_ = new SearchProgressDialog(window_, caption_);
        dialog_->show();
    }
    if (dialog_) {
        dialog_->showCounts(listed, examined);
        // The modal dialog keeps every other window from input.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        // Before the dialog is up, only repaint: no clicks may reach the window mid-search.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool SearchProgress::stopRequested() const {
    // stopped_ carries the request past finish(), because the dialog that held it has been deleted
    // by then.
    return stopped_ || (dialog_ && dialog_->stopRequested());
}

bool SearchProgress::keepWaiting() {
    // The wait hook has no new counts, so the last ones are shown again.
    if (tickDue())
        tick(listed_, examined_);
    return !stopRequested();
}

void SearchProgress::finish() {
    // Read before the dialog is deleted, since stopRequested() asks the dialog.
    stopped_ = stopRequested();
    finished_ = true;
    delete dialog_.data();
}

void SearchProgress::setShowDelay(int milliseconds) {
    g_showDelay = milliseconds;
}

int SearchProgress::showDelay() {
    return g_showDelay;
}

void SearchProgress::setTickInterval(int milliseconds) {
    g_tickInterval = milliseconds;
}

}  // namespace qmad::directory
