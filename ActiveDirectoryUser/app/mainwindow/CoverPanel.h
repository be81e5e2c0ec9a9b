#pragma once

#include <QLabel>
#include <QPointer>

namespace qmad::app {

// A stage's cover: a panel with a centred green caption laid exactly over a group box.
// While the panel is shown the box is hidden, so nothing in it can be seen, clicked or
// reached with Tab; hiding the panel shows the box again. The box keeps its own enabled
// state throughout.
class CoverPanel : public QLabel {
    Q_OBJECT
public:
    CoverPanel(const QString& caption, QWidget* covered, QWidget* parent);

    QWidget* covered() const { return covered_; }
    bool isCovering() const { return !isHidden(); }
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> covered_;
};

}  // namespace qmad::app
