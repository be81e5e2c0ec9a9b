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

// Writing the history rows of a transaction, once, just before it commits: the lock that
// serialises appends (held to the end of the transaction), a savepoint that takes back a
// batch that could not be written whole, what the server says of the session and the head,
// the inserts (at most kRowsPerInsert rows each) and one read-back of the whole batch.
extern const QStringList kLockHistory;
extern const QString kSaveHistoryBatch;
extern const QString kRollbackHistoryBatch;
extern const QStringList kSessionAndHead;
// Far below SQL Server's 2,100 parameters and 1,000 rows of one insert.
inline constexpr int kRowsPerInsert = 20;
// `rows` rows; one parameter per column and row, named as the column with the row's
// number (0, 1, ...) after it.
QStringList insertRows(int rows);
QString insertParam(int column, int row);
extern const QStringList kReadRows;  // parameters :first and :last, the rows in HISTORYID order

}  // namespace qmad::history::schema
