#pragma once

#include <QTest>
#include <memory>

#include "DbConnection.h"
#include "DbQuery.h"
#include "TestServer.h"

// A real SQLite database in a temporary folder, reached through DbConnection the way the
// program reaches a server: Data Source = the folder, Initial Catalog = the database name.
class SqliteTestDatabase {
public:
    explicit SqliteTestDatabase(const QString& name = QStringLiteral("controls")) {
        server.createEmptyDatabase(name);
        connection.setConnectionString(server.connectionString(name));
        connection.open();
    }

    void exec(const QStringList& lines) {
        qmad::db::DbQuery q(&connection);
        q.setSql(lines);
        q.execSQL();
    }

    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql) {
        qmad::db::DbQuery q(&connection);
        q.setSql({sql});
        q.open();
        return q.isEmpty() ? QVariant() : q.value(0);
    }

    std::unique_ptr<qmad::db::DbQuery> query(const QStringList& lines) {
        auto q = std::make_unique<qmad::db::DbQuery>(&connection);
        q->setSql(lines);
        return q;
    }

    qmad::testsupport::TestServer server;
    qmad::db::DbConnection connection;
};
