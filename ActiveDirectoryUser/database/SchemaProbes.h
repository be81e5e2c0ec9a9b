#pragma once

#include <QString>

namespace qmad::db {
class DbQuery;
}

namespace qmad::database {

// Asks the database whether a column (or a table) can be selected, without fetching a row.
// Any failure, not only a missing object, answers false.
bool FieldExists(db::DbQuery& query, const QString& table, const QString& column);
bool TableExists(db::DbQuery& query, const QString& table);

// Runs a one-row count probe (a statement answering the integer column RESULT) and returns
// the count. Failures are thrown to the caller.
int countProbe(db::DbQuery& query, const QString& probeText);

}  // namespace qmad::database
