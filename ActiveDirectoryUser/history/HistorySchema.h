#pragma once

#include <QString>
#include <QStringList>

// The change history table and every statement the tool sends about it. Texts are sent as
// they stand (lines joined by CR LF); the embedded engine answers the same texts.
namespace qmad::history::schema {

inline constexpr char kTable[] = "QMADCHANGEHISTORY";

// Count probe (column RESULT): 1 when the table exists.
extern const QString kTableProbe;
// The server's version text (column RESULT), asked of SQL Server only.
extern const QString kServerVersionQuery;
// True for a version text of SQL Server 2022 (16.x) or later, which has ledger tables.
bool serverHasLedger(const QString& productVersion);
// The create statement; with `ledger` the table is also an append-only ledger table.
QStringList createTable(bool ledger);

// The columns in the order they are hashed and inserted.
extern const QStringList kColumns;

// Writing a history row: a savepoint around the data row and its history row, the lock
// that serialises appends (held to the end of the transaction), what the server says of the
// session and the head, the insert and the read-back.
extern const QString kSaveRowChange;
extern const QString kRollbackRowChange;
extern const QStringList kLockHistory;
extern const QStringList kSessionAndHead;
extern const QStringList kInsertRow;  // one parameter per column, named as the column
extern const QStringList kReadRow;    // parameter :id

}  // namespace qmad::history::schema
