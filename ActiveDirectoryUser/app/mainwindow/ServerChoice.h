#pragma once

#include <QString>

class QComboBox;

namespace qmad::app {

// Selects the entry equal to the saved server name, letter case ignored; when servers were
// listed but none matches, nothing is selected and the box is empty. When no server was
// listed at all (these systems keep no network browse list, so discovery never finds one),
// the saved name is put in the box as typed text; otherwise it could never be shown. A name
// that was cut on reading (savedIsCut) is never offered as typed text: it is not the saved
// server, and connecting would try a wrong name.
void selectSavedServer(QComboBox* box, const QString& saved, bool savedIsCut = false);

}  // namespace qmad::app
