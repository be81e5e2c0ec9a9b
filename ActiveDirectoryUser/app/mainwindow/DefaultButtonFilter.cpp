/*
 * Gives a main window Enter and Esc buttons by filtering key presses across the whole application.
 * The constructor installs the filter. eventFilter keeps only unmodified presses aimed at a widget
 * of the watched window and chooses which button, if any, to click.
 */
#include "DefaultButtonFilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace qmad::app {

// Parented to the window, so the filter is deleted with it; once the window is gone window_ is
// null and every event passes.
DefaultButtonFilter::DefaultButtonFilter(QWidget* window, QAbstractButton* defaultButton,
                                         QAbstractButton* cancelButton)
    : QObject(window), window_(window), default_(defaultButton), cancel_(cancelButton) {
    // Key events go to the focused widget first; an application filter sees them before
    // any widget of the window can use or swallow them.
    qApp->installEventFilter(this);
}

namespace {

bool isEditableMultiLine(QWidget* w) {
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    return false;
}

// A missing, disabled or hidden button is left alone and the key passes on; returning true
// consumes the key.
bool pressIfUsable(QAbstractButton* button) {
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

}  // namespace

bool DefaultButtonFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !window_)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window_)
        return false;  // another window, a pop-up list or a dialog
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped so that the keypad's Enter counts as a plain Enter.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;

    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Only push buttons take Enter themselves; other buttons, such as tool buttons, fall
            // through to the default button.
            if (auto* button = qobject_cast<QAbstractButton*>(target);
                button && button->inherits("QPushButton"))
                return pressIfUsable(button);
            // A read-only text still sends Enter to the default button.
            if (isEditableMultiLine(target))
                return false;
            return pressIfUsable(default_);
        case Qt::Key_Escape:
            return pressIfUsable(cancel_);
        default:
            return false;
    }
}

}  // namespace qmad::app
