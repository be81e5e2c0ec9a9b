#pragma once

#include <QString>
#include <QStringList>

namespace qmad::db::tsql {

// What the embedded engine runs for one T-SQL command text.
struct SqliteTranslation {
    bool listDatabases = false;  // "sp_databases": answered from the server folder
    QStringList statements;      // SQLite statements, run in order
};

// Translates the T-SQL the tool sends into SQLite: "dbo." prefixes and N'' literals go,
// CLUSTERED goes, text columns compare as the server's case-insensitive Latin1 collation
// does (ServerTextRules.h), key columns are NOT NULL, an IDENTITY key becomes SQLite's
// INTEGER PRIMARY KEY (other identity columns are refused), and an
// ALTER TABLE ... ADD of several columns becomes one ADD COLUMN per column. A batch with
// several statements separated by ";" yields one SQLite statement each. "SAVE TRANSACTION x"
// and "ROLLBACK TRANSACTION x" become SQLite's SAVEPOINT x and ROLLBACK TO x.
SqliteTranslation toSqlite(const QString& tsql);

// Splits a text at `separator` where it stands outside literals, brackets, comments and
// parentheses. Empty pieces are dropped; pieces keep their inner text untouched.
QStringList splitTopLevel(const QString& text, QChar separator);

}  // namespace qmad::db::tsql
