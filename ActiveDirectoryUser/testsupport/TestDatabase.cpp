/*
 * server_ is declared before connection_, so both exist when the constructor body builds the
 * database and then opens the connection to it.
 */
#include "TestDatabase.h"

namespace qmad::testsupport {

TestDatabase::TestDatabase(const QString& database, const QStringList& statements) {
    server_.createDatabaseFromStatements(database, statements);
    connection_.setConnectionString(server_.connectionString(database));
    connection_.open();
}

std::unique_ptr<db::DbQuery> TestDatabase::query(const QStringList& sql) {
    auto query = std::make_unique<db::DbQuery>(&connection_, QStringLiteral("QTEST"));
    query->setSql(sql);
    return query;
}

}  // namespace qmad::testsupport
