#pragma once

#include <QString>
#include <QStringList>

namespace qmad::db {

class DbConnection;

// A T-SQL script as SQL Server's tools read it: batches separated by lines that hold
// only "GO" (any letter case, blanks around it allowed).
QStringList splitScriptBatches(const QString& script);

// Runs every batch of the script on the open connection, in order; the first failing
// batch throws DbError naming its number.
void runScript(DbConnection& connection, const QString& script);

// Reads a UTF-8 script file; throws DbError when it cannot be read.
QString readScriptFile(const QString& path);

}  // namespace qmad::db
