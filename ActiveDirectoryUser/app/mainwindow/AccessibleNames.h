#pragma once

class QLabel;
class QWidget;

namespace qmad::app {

// Names a field by its label for assistive technology: the label becomes the field's buddy
// and the field's accessible name is the label's text (without a mnemonic's "&"). Without
// this a screen reader names a field by the group box around it, or not at all, whenever
// the label does not sit beside the field in the same parent.
void nameByLabel(QLabel* label, QWidget* field);

}  // namespace qmad::app
