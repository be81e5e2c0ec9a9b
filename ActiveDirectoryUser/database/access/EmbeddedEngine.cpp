#include "EmbeddedEngine.h"

#include "DbError.h"
#include "TsqlTranslator.h"

#include <sqlite3.h>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>

namespace qmad::db {

namespace {

// object_id('name'): the catalogue id of a table or view of the main database, NULL when
// there is none. An owner prefix ("dbo.") and brackets are ignored as SQL Server does.
void objectIdFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        name = name.mid(dot + 1);
    }
    if (name.startsWith(u'[') && name.endsWith(u']')) {
        name = name.mid(1, name.size() - 2);
    }
    sqlite3* db = sqlite3_context_db_handle(context);
    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "SELECT rowid FROM main.sqlite_master WHERE type IN ('table','view') "
        "AND name = ?1 COLLATE NOCASE";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
        return;
    }
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        sqlite3_result_int64(context, sqlite3_column_int64(statement, 0));
    } else if (rc == SQLITE_DONE) {
        sqlite3_result_null(context);
    } else {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
    }
    sqlite3_finalize(statement);
}

// The catalogue views SQL Server's probes read. sysstat & 0xf is 3 for a user table,
// 2 for a view and 1 for the engine's own tables, as on the server.
const char* const kCatalogue[] = {
    "CREATE TEMP VIEW sysobjects AS SELECT rowid AS id, name COLLATE NOCASE AS name, "
    "CASE WHEN type = 'view' THEN 'V' WHEN name LIKE 'sqlite^_%' ESCAPE '^' THEN 'S' "
    "ELSE 'U' END AS xtype, "
    "CASE WHEN type = 'view' THEN 2 WHEN name LIKE 'sqlite^_%' ESCAPE '^' THEN 1 ELSE 3 END "
    "AS sysstat FROM main.sqlite_master WHERE type IN ('table','view')",
    "CREATE TEMP VIEW syscolumns AS SELECT m.rowid AS id, c.name COLLATE NOCASE AS name, "
    "c.cid + 1 AS colid, c.type AS type FROM main.sqlite_master AS m "
    "JOIN pragma_table_info(m.name) AS c WHERE m.type IN ('table','view')",
};

}  // namespace

QString EmbeddedEngine::databasePath(const QString& folder, const QString& name) {
    const QString file = name.isEmpty() ? defaultDatabase() : name;
    // The name comes from the connection string: it must stay a file of the folder.
    if (file.contains(u'/') || file.contains(u'\\') || file.contains(QChar(0)) ||
        file.startsWith(u'.') || file.trimmed() != file) {
        throw DbError(
            QStringLiteral("Cannot open database \"%1\": not a valid database name.").arg(name));
    }
    return QDir(folder).filePath(file + QStringLiteral(".db"));
}

void EmbeddedEngine::createDatabase(const QString& folder, const QString& name) {
    const QString path = databasePath(folder, name);
    if (QFileInfo::exists(path)) {
        return;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString error;
    if (rc == SQLITE_OK) {
        // An empty SQLite file is written only once it holds something.
        char* message = nullptr;
        if (sqlite3_exec(db, "PRAGMA user_version = 0; VACUUM;", nullptr, nullptr, &message) !=
            SQLITE_OK) {
            error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
            sqlite3_free(message);
        }
    } else {
        error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    }
    sqlite3_close(db);
    if (!error.isEmpty()) {
        throw DbError(QStringLiteral("Cannot create database \"%1\": %2").arg(name, error));
    }
}

EmbeddedEngine::EmbeddedEngine(const QString& folder, const QString& database)
    : SqlEngine(QStringLiteral("QSQLITE")), folder_(folder) {
    const QString path = databasePath(folder, database);
    if (database.isEmpty()) {
        createDatabase(folder, defaultDatabase());
    }
    if (!QFileInfo(path).isFile()) {
        throw DbError(QStringLiteral("Cannot open database \"%1\" requested by the login. "
                                     "The database does not exist in %2.")
                          .arg(database, folder));
    }
    this->database().setDatabaseName(path);
    this->database().setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    openDatabase();
    installCatalogue();
}

void EmbeddedEngine::installCatalogue() {
    const QVariant handle = database().driver()->handle();
    sqlite3* db = handle.isValid() ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
    if (!db || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        throw DbError(QStringLiteral("The SQLite driver gives no handle."));
    }
    if (sqlite3_create_function(db, "object_id", 1, SQLITE_UTF8, nullptr, objectIdFunction, nullptr,
                                nullptr) != SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    for (const char* statement : kCatalogue) {
        run(QString::fromLatin1(statement), {});
    }
}

ResultSet EmbeddedEngine::listDatabases() const {
    ResultSet result;
    result.names = {QStringLiteral("DATABASE_NAME"), QStringLiteral("DATABASE_SIZE"),
                    QStringLiteral("REMARKS")};
    result.types = {QMetaType::fromType<QString>(), QMetaType::fromType<int>(),
                    QMetaType::fromType<QString>()};
    result.comparable = {true, true, true};
    const QFileInfoList files = QDir(folder_).entryInfoList(
        {QStringLiteral("*.db")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // Sizes in kilobytes, as the server reports them.
        result.rows << QVector<QVariant>{file.completeBaseName(), int(file.size() / 1024),
                                         QVariant(QMetaType::fromType<QString>())};
    }
    return result;
}

ResultSet EmbeddedEngine::select(const QString& tsql, const QVariantList& params) {
    const tsql::SqliteTranslation translation = tsql::toSqlite(tsql);
    if (translation.listDatabases) {
        return listDatabases();
    }
    if (translation.statements.size() != 1) {
        throw DbError(QStringLiteral("A query must be one statement that returns rows."));
    }
    return SqlEngine::select(translation.statements.first(), params);
}

int EmbeddedEngine::execute(const QString& tsql, const QVariantList& params) {
    const tsql::SqliteTranslation translation = tsql::toSqlite(tsql);
    if (translation.listDatabases) {
        return 0;
    }
    if (translation.statements.size() == 1) {
        return SqlEngine::execute(translation.statements.first(), params);
    }
    if (!params.isEmpty()) {
        throw DbError(QStringLiteral("Parameters need a command of one statement."));
    }
    // One T-SQL command is all or nothing, also where it takes several SQLite statements.
    run(QStringLiteral("SAVEPOINT qmad_command"), {});
    int touched = 0;
    try {
        for (const QString& statement : translation.statements) {
            touched += std::max(0, SqlEngine::execute(statement, {}));
        }
    } catch (const DbError&) {
        try {
            run(QStringLiteral("ROLLBACK TO qmad_command"), {});
            run(QStringLiteral("RELEASE qmad_command"), {});
        } catch (const DbError&) {
            // The statement's own error is the one to report.
        }
        throw;
    }
    run(QStringLiteral("RELEASE qmad_command"), {});
    return touched;
}

}  // namespace qmad::db
