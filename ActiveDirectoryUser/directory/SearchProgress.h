#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QPushButton;

namespace qmad::directory {

// The small window of a long search: how many objects have been listed so far and a
// "Stoppa" button (Esc or closing the window stop as well). Modal, so nothing else in the
// program can be used while the search runs on the user-interface thread.
class SearchProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit SearchProgressDialog(QWidget* parent);

    void showCounts(int listed, int examined);
    bool stopRequested() const { return stopRequested_; }

    QLabel* CountLabel = nullptr;
    QPushButton* StopButton = nullptr;

protected:
    void reject() override;  // Esc, the close box and "Stoppa"

private:
    bool stopRequested_ = false;
};

// Progress of one search, driven from the enumeration callback: keeps the screen alive at a
// modest rate and shows the dialog once the search takes more than a moment.
class SearchProgress {
public:
    explicit SearchProgress(QWidget* window);
    ~SearchProgress();
    SearchProgress(const SearchProgress&) = delete;
    SearchProgress& operator=(const SearchProgress&) = delete;

    // True when it is time to refresh the screen (every few dozen milliseconds).
    bool tickDue() const;
    // Shows the counts (opening the dialog when the search has run long enough) and
    // processes pending events.
    void tick(int listed, int examined);
    bool stopRequested() const;

    // How long a search runs before the dialog appears (default 400 ms).
    static void setShowDelay(int milliseconds);
    static int showDelay();
    // How often the screen is refreshed during a search (default 50 ms).
    static void setTickInterval(int milliseconds);

private:
    QPointer<QWidget> window_;
    QPointer<SearchProgressDialog> dialog_;
    QElapsedTimer clock_;
    qint64 lastTick_ = 0;
};

}  // namespace qmad::directory
