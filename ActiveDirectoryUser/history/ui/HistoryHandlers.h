#pragma once

#include <QString>

class QWidget;
class TfrmQMADUserMain;

namespace qmad::history {

// "Arkiv" → "Ändringshistorik...": the history of the open database, all accounts or one
// (the access review opens it for its selected line's account). Nothing without an open
// database.
void openChangeHistory(TfrmQMADUserMain& w, const QString& account = {}, QWidget* parent = nullptr);

}  // namespace qmad::history

// Adds the menu item, enabled while a database is open.
void AttachHistoryHandlers(TfrmQMADUserMain* w);
