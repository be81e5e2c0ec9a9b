/*
 * Wraps a QTemporaryDir as the embedded server's folder. Databases are created through
 * EmbeddedEngine and filled as T-SQL through the tool's own DbConnection. rows(), queryScalar()
 * and exec() instead open a short-lived PlainConnection, a uniquely named QSQLITE connection to
 * one database file. Each of these paths throws DbError when a query fails.
 */
#include "TestServer.h"

#include "ConnectionString.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "EmbeddedEngine.h"
#include "ServerTextRules.h"
#include "SqlScript.h"

#include <QAtomicInteger>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qmad::testsupport {

using qmad::db::DbError;

namespace {

// A short-lived plain connection to one database file.
class PlainConnection {
public:
    // Each instance takes its own connection name from an atomic counter, so several can be open
    // at once without clashing in QSqlDatabase's registry.
    explicit PlainConnection(const QString& path) {
        static QAtomicInteger<quint64> counter;
        name_ = QStringLiteral("qmad-test-plain-%1").arg(++counter);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            db.setDatabaseName(path);
            db.setConnectOptions(
                QStringLiteral("QSQLITE_OPEN_READWRITE;QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open()) {
                const QString text = db.lastError().text();
                // The handle is released before removeDatabase, because Qt warns and keeps a
                // connection that a live QSqlDatabase still refers to.
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name_);
                throw DbError(text);
            }
            // Like any reader of the engine's files, it compares text as the engine does.
            qmad::db::installServerCollation(db);
        }
    }
    ~PlainConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // Passing false returns the already open handle without trying to open it again.
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

}  // namespace

TestServer::TestServer() = default;

// QTemporaryDir replaces the X's to make a unique folder and, by default, removes it along with
// the TestServer.
TestServer::TestServer(const QString& parentFolder)
    : dir_((parentFolder.isEmpty() ? QDir::tempPath() : parentFolder) +
           QStringLiteral("/server-XXXXXX")) {}

QString TestServer::databasePath(const QString& database) const {
    return qmad::db::EmbeddedEngine::databasePath(folder(), database);
}

void TestServer::createEmptyDatabase(const QString& database) const {
    qmad::db::EmbeddedEngine::createDatabase(folder(), database);
}

void TestServer::createDatabase(const QString& database, const QString& scriptPath) const {
    const QString script = qmad::db::readScriptFile(scriptPath);
    createEmptyDatabase(database);
    qmad::db::DbConnection connection;
    connection.setConnectionString(connectionString(database));
    connection.open();
    qmad::db::runScript(connection, script);
}

void TestServer::createDatabaseFromStatements(const QString& database,
                                              const QStringList& statements) const {
    createEmptyDatabase(database);
    qmad::db::DbConnection connection;
    connection.setConnectionString(connectionString(database));
    connection.open();
    qmad::db::DbQuery query(&connection, QStringLiteral("QSETUP"));
    // One transaction: a file sync per statement would slow every fixture down.
    connection.beginTrans();
    for (const QString& statement : statements) {
        // A statement whose lines are joined by CRLF reaches DbQuery as a list of lines. For
        // example, "INSERT INTO T\r\nVALUES (1)" becomes two lines.
        query.setSql(statement.split(QStringLiteral("\r\n")));
        query.execSQL();
    }
    connection.commitTrans();
}

QString TestServer::connectionString(const QString& database, const QString& user,
                                     const QString& password) const {
    using qmad::db::AdoConnectionString;
    // The Data Source is this server's folder. Each value passes through quoteValue before it is
    // placed after its fixed key name.
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") +
           AdoConnectionString::quoteValue(password) +
           QStringLiteral(";Persist Security Info=True;User ID=") +
           AdoConnectionString::quoteValue(user) + QStringLiteral(";Initial Catalog=") +
           AdoConnectionString::quoteValue(database) + QStringLiteral(";Data Source=") +
           AdoConnectionString::quoteValue(folder());
}

QVariant TestServer::queryScalar(const QString& database, const QString& sql) const {
    const QList<QVariantList> result = rows(database, sql);
    // No rows, or a first row without columns, gives an invalid QVariant. Otherwise the result is
    // the first column of the first row.
    if (result.isEmpty() || result.first().isEmpty()) {
        return {};
    }
    return result.first().first();
}

QList<QVariantList> TestServer::rows(const QString& database, const QString& sql) const {
    PlainConnection connection(databasePath(database));
    QList<QVariantList> result;
    {
        QSqlQuery query(connection.database());
        if (!query.exec(sql)) {
            throw DbError(query.lastError().text());
        }
        while (query.next()) {
            QVariantList row;
            // Each row is copied as a list of values in column order.
            for (int i = 0; i < query.record().count(); ++i) {
                row << query.value(i);
            }
            result << row;
        }
    }
    return result;
}

int TestServer::exec(const QString& database, const QString& sql) const {
    PlainConnection connection(databasePath(database));
    // Declared after the connection, the query is destroyed first, before the connection is
    // removed.
    QSqlQuery query(connection.database());
    if (!query.exec(sql)) {
        throw DbError(query.lastError().text());
    }
    // Returns the count of rows the statement changed; an UPDATE that matches three rows returns
    // 3.
    return query.numRowsAffected();
}

QString TestServer::demoScriptPath() {
    // When QMAD_SOURCE_DIR is unset or empty, the path is relative to the current directory:
    // "./demo/product-demo.sql".
    const QString source = qEnvironmentVariable("QMAD_SOURCE_DIR");
    return QDir(source.isEmpty() ? QStringLiteral(".") : source)
        .filePath(QStringLiteral("demo/product-demo.sql"));
}

}  // namespace qmad::testsupport
