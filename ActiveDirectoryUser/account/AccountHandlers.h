#pragma once

class TfrmQMADUserMain;

namespace qmad::account {

// "Add/Edit AD-user...": begins editing the service account row (or a new row on an empty
// table), opens the editor with the selected account's name and the stored password, shows
// it modally and destroys it.
void BitBtn8Click(TfrmQMADUserMain& w);

}  // namespace qmad::account

// Connects "Add/Edit AD-user..." (BitBtn8) of the main window to the editor.
void AttachAccountHandlers(TfrmQMADUserMain* w);
