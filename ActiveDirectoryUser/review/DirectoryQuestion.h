#pragma once

#include <QString>
#include <QWidget>

#include "DirectoryWait.h"
#include "SearchProgress.h"

namespace qmad::review {

// Asks the directory for the review windows the way "Sök" does: the windows keep painting,
// the progress window shows after a moment, and "Stoppa" or Esc give the question up (it
// then fails with E_ABORT). `window` is the one the progress window belongs to.
template <class Ask>
auto askDirectoryWaiting(QWidget* window, const QString& title, const QString& text, Ask ask) {
    qmad::directory::SearchProgress progress(window, {title, text, false});
    qmad::directory::DirectoryWait wait(progress);
    return ask();
}

// The window a progress window belongs to: the dialog once it shows, else its parent (a
// review is read before its window opens).
inline QWidget* progressOwner(QWidget* dialog) {
    return dialog->isVisible() || !dialog->parentWidget() ? dialog : dialog->parentWidget();
}

}  // namespace qmad::review
