/*
 * Implements the cover panel. The constructor styles the caption, copies the covered box's
 * geometry and watches the box. setVisible shows one of the two and hides the other, and the
 * filter keeps the panel over the box. Geometry is relative to the parent, so the panel lines up
 * only when it shares the box's parent.
 */
#include "CoverPanel.h"

#include <QEvent>

namespace qmad::app {

CoverPanel::CoverPanel(const QString& caption, QWidget* covered, QWidget* parent)
    : QLabel(caption, parent), covered_(covered) {
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setWordWrap(true);
    QFont captionFont = font();
    captionFont.setBold(true);
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.3);
    setFont(captionFont);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    setPalette(pal);
    if (covered_) {
        setGeometry(covered_->geometry());
        covered_->installEventFilter(this);
    }
}

void CoverPanel::setVisible(bool visible) {
    QLabel::setVisible(visible);
    // covered_ is a QPointer, so a deleted box is simply skipped here and in the filter.
    if (covered_)
        covered_->setVisible(!visible);
}

bool CoverPanel::eventFilter(QObject* watched, QEvent* event) {
    // Stay laid exactly over the box when it is moved or resized.
    if (watched == covered_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        setGeometry(covered_->geometry());
    return QLabel::eventFilter(watched, event);
}

}  // namespace qmad::app
