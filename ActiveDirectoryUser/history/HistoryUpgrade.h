#pragma once

#include <QString>
#include <functional>

#include "ChangeHistory.h"

namespace qmad::db {
class DbConnection;
}

namespace qmad::history {

// The history table's own upgrade phase, run after every other schema step of opening a
// database, with no transaction open before or after: the table is created when it is
// missing (on SQL Server 2022 and later as an append-only ledger table) and committed on its
// own. The answer is the state the connection's history is then in (Ready, or Missing /
// NotRecorded as `required` says when it could not be created); `failure` then holds the
// database's text.
// `serverVersion` answers the server's product version ("16.0.1000.6"); by default it is
// asked of an SQL Server, and the embedded engine has none.
using ServerVersionQuestion = std::function<QString(db::DbConnection&)>;
ChangeHistory::State upgradeHistoryTable(db::DbConnection& connection, bool required,
                                         QString& failure,
                                         const ServerVersionQuestion& serverVersion = {});

// What the window shows when the table could not be made.
QString upgradeFailureText(ChangeHistory::State state, const QString& failure);
// The status line while changes are not recorded.
QString notRecordedStatusText();

}  // namespace qmad::history
