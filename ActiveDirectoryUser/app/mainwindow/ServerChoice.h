#pragma once

#include <QString>

class QComboBox;

namespace qmad::app {

// Selects the entry equal to the saved server name, letter case ignored; without a match
// nothing is selected and the box is empty.
void selectSavedServer(QComboBox* box, const QString& saved);

}  // namespace qmad::app
