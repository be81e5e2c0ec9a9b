#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "DbConnection.h"
#include "DbQuery.h"

// A real SQLite database in a temporary folder, reached through DbConnection the way the
// program reaches a server: Data Source = the folder, Initial Catalog = the database name.
class SqliteTestDatabase {
public:
    explicit SqliteTestDatabase(const QString& name = QStringLiteral("controls")) {
        QFile file(QDir(dir.path()).filePath(name + QStringLiteral(".db")));
        file.open(QIODevice::WriteOnly);  // an empty file is an empty SQLite database
        file.close();
        connection.setConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=%1;Data Source=%2")
                .arg(name, QDir(dir.path()).absolutePath()));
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

    QTemporaryDir dir;
    qmad::db::DbConnection connection;
};
