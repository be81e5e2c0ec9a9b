#pragma once

class TfrmQMADUserMain;

namespace qmad::caretaker {

// "Add/Edit caretaker...": creates the editor (its lookup runs), shows it modally and
// destroys it when it closes.
void BitBtn4Click(TfrmQMADUserMain& w);

}  // namespace qmad::caretaker

// Connects "Add/Edit caretaker..." (BitBtn4) of the main window to the caretaker editor.
void AttachCaretakerHandlers(TfrmQMADUserMain* w);
