#include "SearchProgress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace qmad::directory {

namespace {
int g_tickInterval = 50;
int g_showDelay = 400;
}  // namespace

SearchProgressDialog::SearchProgressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchProgress"));
    setWindowTitle(QStringLiteral("Sök"));
    setWindowModality(Qt::ApplicationModal);
    auto* text = new QLabel(QStringLiteral("Söker i domänen..."), this);
    text->setObjectName(QStringLiteral("SearchLabel"));
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    CountLabel->setMinimumWidth(260);
    StopButton = new QPushButton(QStringLiteral("Stoppa"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setAccessibleDescription(
        QStringLiteral("Avbryter sökningen; de objekt som redan listats finns kvar"));
    connect(StopButton, &QPushButton::clicked, this, &SearchProgressDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StopButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(CountLabel);
    layout->addLayout(buttons);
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
    StopButton->setEnabled(false);
}

SearchProgress::SearchProgress(QWidget* window) : window_(window) {
    clock_.start();
}

SearchProgress::~SearchProgress() {
    delete dialog_.data();
}

bool SearchProgress::tickDue() const {
    return clock_.elapsed() - lastTick_ >= g_tickInterval;
}

void SearchProgress::tick(int listed, int examined) {
    lastTick_ = clock_.elapsed();
    if (!dialog_ && lastTick_ >= g_showDelay) {
        dialog_ = new SearchProgressDialog(window_);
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
    return dialog_ && dialog_->stopRequested();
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
