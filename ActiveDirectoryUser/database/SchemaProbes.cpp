/*
 * Small probes that ask a query about the schema. The existence checks build a SELECT with an
 * always-false condition and turn any error into false. The count probe reads the RESULT column of
 * the given statement and lets errors propagate. Each probe replaces the query's SQL.
 */
#include "SchemaProbes.h"

#include <exception>

#include "DbQuery.h"

namespace qmad::database {

namespace {

bool selectsWithoutRows(db::DbQuery& query, const QString& firstLine) {
    try {
        query.close();
        query.clearSql();
        query.addSql(firstLine);
        // The server checks the table and column names without returning any rows, so the answer
        // depends only on whether an error is raised. Exceptions not derived from std::exception
        // are not caught here.
        query.addSql(QStringLiteral("WHERE 1 = 0"));
        query.open();
        query.close();
        return true;
    } catch (const std::exception&) {
        query.close();
        return false;
    }
}

}  // namespace

bool FieldExists(db::DbQuery& query, const QString& table, const QString& column) {
    return selectsWithoutRows(
        query, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table);
}

bool TableExists(db::DbQuery& query, const QString& table) {
    return selectsWithoutRows(query, QStringLiteral("SELECT * FROM ") + table);
}

int countProbe(db::DbQuery& query, const QString& probeText) {
    query.close();
    query.clearSql();
    query.addSql(probeText);
    query.open();
    // If this read throws, the query is left open and the exception reaches the caller.
    const int count = query.fieldByName(QStringLiteral("RESULT")).asInteger();
    query.close();
    return count;
}

}  // namespace qmad::database
