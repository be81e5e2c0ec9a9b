#pragma once

#include <QModelIndex>

class TfrmQMADUserMain;

namespace qmad::rights {

// The rights area's handlers on the main window. Each shows its own failures; what it does
// not catch reaches the caller (the guarded connection shows it as a general error).

// Product list: points the rights query at the chosen product's table and shows the same
// account's row there.
void ComboBox3Change(TfrmQMADUserMain& w);
// Account tree selection: looks the selected entry's row up (node invalid: nothing
// selected).
void trUserChange(TfrmQMADUserMain& w, const QModelIndex& node);
// "Ge användaren Läsrättighet" changed: grant (a new pending row) or revoke (delete now).
void dbReadOnlyClick(TfrmQMADUserMain& w);
// "Save" and "Cancel".
void BitBtn5Click(TfrmQMADUserMain& w);
void BitBtn7Click(TfrmQMADUserMain& w);

// Brings the read-right box and the field group in line with the row the rights query
// shows (off without a selected entry).
void ShowRightsRowState(TfrmQMADUserMain& w);

// The messages of the rights area.
extern const char kLookupFailed[];
extern const char kGrantFailed[];
extern const char kWriteFailed[];
extern const char kUserTypeMissing[];

}  // namespace qmad::rights

// Sets up the rights query (product 0, key NULL) and connects the handlers above. Call
// after AttachDirectoryHandlers, which gives the account tree its model.
void AttachRightsHandlers(TfrmQMADUserMain* w);
