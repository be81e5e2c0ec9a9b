#pragma once

class TfrmQMADUserMain;

namespace qmad::directory {
class AccountTreeModel;

// "Sök": fills the account tree from the bound domain (see AccountSearch). Errors reach the
// caller.
void btnSearchADClick(TfrmQMADUserMain& window);

// The account tree's model, once the directory handlers are attached.
AccountTreeModel* AccountTreeOf(const TfrmQMADUserMain& window);

}  // namespace qmad::directory

// Attaches the domain stage to the main window: hands the directory settings of journal.ini
// (section "Directory") to the directory layer, puts the account tree's model in place with
// the two hint entries, and connects "Logga in" and "Sök". Call before anything else
// connects to trUser's selection (the new model brings a new selection model).
void AttachDirectoryHandlers(TfrmQMADUserMain* window);
