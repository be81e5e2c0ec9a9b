#pragma once

#include <QString>
#include <QStringView>

struct sqlite3;
class QSqlDatabase;

namespace qmad::db {

// How the embedded engine treats text as SQL Server does with a Swedish/Latin1
// case-insensitive, accent-sensitive collation on varchar columns:
// - comparisons and keys ignore letter case (all letters, not only ASCII) and trailing
//   blanks;
// - a varchar/char column stores Windows-1252 only ("?" for what the code page cannot
//   hold), char(n) is padded, and a value longer than the column is refused with the
//   server's own text; blanks beyond the length are dropped without a word, as the server
//   does.

// The collation every text column made through the engine carries.
inline constexpr char kServerCollation[] = "LATIN1_CI_AS";
// The error the server raises for a value longer than its column.
inline constexpr char kTruncatedText[] = "String or binary data would be truncated.";

// The length of a declared char/varchar/nchar/nvarchar(n) type, -1 for any other type.
int declaredTextLength(const QString& declaredType);

// <0, 0, >0 as the collation orders two texts.
int compareServerText(QStringView a, QStringView b);

// Registers the collation and the value-fitting function on a connection; a connection that
// reads the engine's files (another process, a test) needs the collation for comparisons.
void installServerCollation(sqlite3* db);
void installServerCollation(const QSqlDatabase& database);
// The collation plus the fitting function the column rules call.
void installServerTextRules(sqlite3* db);

// Brings the connection's column rules (temporary triggers that fit every text written into
// a sized text column) in line with the tables of the main database. Cheap when nothing
// changed; called after opening, after schema changes and after a rollback.
void refreshColumnRules(sqlite3* db);

}  // namespace qmad::db
