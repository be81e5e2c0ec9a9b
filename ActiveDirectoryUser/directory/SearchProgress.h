#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace qmad::directory {

// What the progress window of one directory action says: its title, its line of text and
// whether it counts listed objects (a login lists none).
struct ProgressCaption {
    QString title = QStringLiteral("Sök");
    QString text = QStringLiteral("Söker i domänen...");
    bool counts = true;
};

// The small window of a long directory action: how many objects have been listed so far and
// a "Stoppa" button (Esc or closing the window stop as well). Modal, so nothing else in the
// program can be used while the action runs on the user-interface thread.
class SearchProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit SearchProgressDialog(QWidget* parent, const ProgressCaption& caption = {});

    void showCounts(int listed, int examined);
    bool stopRequested() const { return stopRequested_; }

    QLabel* CountLabel = nullptr;
    QPushButton* StopButton = nullptr;

protected:
    void reject() override;  // Esc, the close box and "Stoppa"

private:
    bool stopRequested_ = false;
};

// Progress of one directory action, driven from the enumeration callback and from the wait
// hook while the directory module waits on the network: keeps the screen alive at a modest
// rate and shows the dialog once the action takes more than a moment.
class SearchProgress {
public:
    explicit SearchProgress(QWidget* window, const ProgressCaption& caption = {});
    ~SearchProgress();
    SearchProgress(const SearchProgress&) = delete;
    SearchProgress& operator=(const SearchProgress&) = delete;

    // True when it is time to refresh the screen (every few dozen milliseconds).
    bool tickDue() const;
    // Shows the counts (opening the dialog when the search has run long enough) and
    // processes pending events.
    void tick(int listed, int examined);
    bool stopRequested() const;
    // The wait hook's step: refreshes the screen with the last counts when due; false once
    // a stop has been asked for.
    bool keepWaiting();
    // Closes the dialog (before a message about the outcome is shown).
    void finish();

    // How long a search runs before the dialog appears (default 400 ms).
    static void setShowDelay(int milliseconds);
    static int showDelay();
    // How often the screen is refreshed during a search (default 50 ms).
    static void setTickInterval(int milliseconds);

private:
    QPointer<QWidget> window_;
    ProgressCaption caption_;
    QPointer<SearchProgressDialog> dialog_;
    int listed_ = 0;
    int examined_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
    QElapsedTimer clock_;
    qint64 lastTick_ = 0;
};

}  // namespace qmad::directory
