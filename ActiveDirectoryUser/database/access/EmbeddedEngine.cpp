#include "EmbeddedEngine.h"

#include "DbError.h"
#include "LogCategories.h"
#include "ServerTextRules.h"
#include "SqliteStatement.h"
#include "TsqlTranslator.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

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
    try {
        SqliteStatement statement(
            sqlite3_context_db_handle(context),
            QStringLiteral("SELECT rowid FROM main.sqlite_master WHERE type IN ('table','view') "
                           "AND name = ?1 COLLATE NOCASE"));
        statement.bind(1, name);
        if (statement.next()) {
            sqlite3_result_int64(context, statement.integer(0));
        } else {
            sqlite3_result_null(context);
        }
    } catch (const DbError& e) {
        // No exception may pass through SQLite: the statement fails with the text.
        sqlite3_result_error(context, e.what(), -1);
    }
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
    if (QFileInfo(path).isSymLink()) {
        throw DbError(
            QStringLiteral("Cannot create database \"%1\": %2 is a link.").arg(name, path));
    }
    if (QFileInfo::exists(path)) {
        return;
    }
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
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

namespace {

// A database must be a plain file of the server folder itself: a link could lead anywhere.
void requirePlainFile(const QString& folder, const QString& path, const QString& database) {
    const QFileInfo file(path);
    if (file.isSymLink()) {
        throw DbError(QStringLiteral("Cannot open database \"%1\": %2 is a link, not a database "
                                     "file of the server folder.")
                          .arg(database, path));
    }
    if (!file.isFile()) {
        throw DbError(QStringLiteral("Cannot open database \"%1\" requested by the login. "
                                     "The database does not exist in %2.")
                          .arg(database, folder));
    }
    if (QFileInfo(file.canonicalFilePath()).absolutePath() !=
        QFileInfo(folder).canonicalFilePath()) {
        throw DbError(QStringLiteral("Cannot open database \"%1\": %2 lies outside the server "
                                     "folder.")
                          .arg(database, path));
    }
}

}  // namespace

EmbeddedEngine::EmbeddedEngine(const QString& folder, const QString& database)
    : SqlEngine(QStringLiteral("QSQLITE")), folder_(folder) {
    const QString path = databasePath(folder, database);
    const QFileInfo file(path);
    if (database.isEmpty() && !file.exists() && !file.isSymLink()) {
        // A folder that cannot be written is still listed: its master lives in memory.
        try {
            createDatabase(folder, defaultDatabase());
            path_ = path;
        } catch (const DbError& e) {
            qCDebug(lcDatabase) << "embedded engine: master in memory:" << e.text();
        }
    } else {
        path_ = path;
    }
    if (!path_.isEmpty()) {
        requirePlainFile(folder, path_, database);
    }
    // Preparing a write compiles the text rules of its table: the same statements come
    // again and again (a grant, its read-back, a history batch), so they are kept.
    keepPreparedStatements(kKeptStatements);
    openFile();
}

EmbeddedEngine::~EmbeddedEngine() {
    forgetKeptStatements();
    if (path_.isEmpty() || !database().isOpen()) {
        return;
    }
    try {
        if (transactionOpen()) {
            SqlEngine::rollbackTransaction();
        }
        // Fails without harm while another connection still has the file open.
        run(QStringLiteral("PRAGMA journal_mode = DELETE"), {});
    } catch (const DbError& e) {
        qCDebug(lcDatabase) << "embedded engine: write-ahead log kept for" << path_ << e.text();
    }
}

sqlite3* EmbeddedEngine::handle() {
    sqlite3* db = sqliteHandle(database());
    if (!db) {
        throw DbError(QStringLiteral("The SQLite driver gives no handle."));
    }
    return db;
}

void EmbeddedEngine::openFile() {
    QElapsedTimer timer;
    timer.start();
    this->database().setDatabaseName(path_.isEmpty() ? QStringLiteral(":memory:") : path_);
    this->database().setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    openDatabase();
    if (!path_.isEmpty()) {
        struct stat status {};
        if (::lstat(QFile::encodeName(path_).constData(), &status) != 0 ||
            !S_ISREG(status.st_mode)) {
            database().close();
            throw DbError(
                QStringLiteral("Cannot open database file %1: it is not a plain file.").arg(path_));
        }
        device_ = quint64(status.st_dev);
        inode_ = quint64(status.st_ino);
    }
    installCatalogue();
    if (!path_.isEmpty() && QFileInfo(path_).isWritable() && QFileInfo(folder_).isWritable()) {
        try {
            run(QStringLiteral("PRAGMA journal_mode = WAL"), {});
        } catch (const DbError& e) {
            qCDebug(lcDatabase) << "embedded engine: no write-ahead log for" << path_ << e.text();
        }
    }
    qCDebug(lcDatabase) << "embedded engine: opened"
                        << (path_.isEmpty() ? QStringLiteral("an in-memory master") : path_) << "in"
                        << timer.elapsed() << "ms";
}

void EmbeddedEngine::checkFile() {
    if (path_.isEmpty()) {
        return;
    }
    struct stat status {};
    if (::lstat(QFile::encodeName(path_).constData(), &status) != 0) {
        throw DbError(QStringLiteral("The database file %1 is gone: it was deleted or moved while "
                                     "the connection was open.")
                          .arg(path_));
    }
    if (quint64(status.st_dev) == device_ && quint64(status.st_ino) == inode_) {
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        throw DbError(QStringLiteral("The database file %1 was replaced by something that is not "
                                     "a plain file.")
                          .arg(path_));
    }
    if (transactionOpen()) {
        throw DbError(QStringLiteral("The database file %1 was replaced while a transaction was "
                                     "open: its changes cannot be saved.")
                          .arg(path_));
    }
    qCDebug(lcDatabase) << "embedded engine: the file" << path_ << "was replaced; opened again";
    forgetKeptStatements();
    database().close();
    openFile();
}

void EmbeddedEngine::installCatalogue() {
    sqlite3* db = handle();
    if (sqlite3_create_function(db, "object_id", 1, SQLITE_UTF8, nullptr, objectIdFunction, nullptr,
                                nullptr) != SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    installServerTextRules(db);
    for (const char* statement : kCatalogue) {
        run(QString::fromLatin1(statement), {});
    }
    refreshColumnRules(db);
}

bool EmbeddedEngine::transactionOpen() {
    return database().isOpen() && sqlite3_get_autocommit(handle()) == 0;
}

std::optional<bool> EmbeddedEngine::holdsTransaction() {
    return transactionOpen();
}

void EmbeddedEngine::beginTransaction() {
    checkFile();
    SqlEngine::beginTransaction();
}

void EmbeddedEngine::commitTransaction() {
    if (!transactionOpen()) {
        throw DbError(QStringLiteral("No transaction is open."));
    }
    struct stat status {};
    if (!path_.isEmpty() &&
        (::lstat(QFile::encodeName(path_).constData(), &status) != 0 ||
         quint64(status.st_dev) != device_ || quint64(status.st_ino) != inode_)) {
        // Committing would write into a file that is no longer the database.
        rollbackTransaction();
        throw DbError(QStringLiteral("The database file %1 was replaced or removed while a "
                                     "transaction was open: its changes were not saved.")
                          .arg(path_));
    }
    SqlEngine::commitTransaction();
}

void EmbeddedEngine::rollbackTransaction() {
    if (!transactionOpen()) {
        return;
    }
    SqlEngine::rollbackTransaction();
    // Schema changes of the transaction are gone: so are their column rules.
    refreshColumnRules(handle());
}

// A transaction that has only read cannot wait for the write lock: SQLite refuses its first
// write at once while another connection writes, and for good once another connection has
// committed since its snapshot. Such a transaction has written nothing, so it is ended and
// begun again holding the write lock, which waits (busy timeout) as a write outside a
// transaction does. If the lock does not come, the transaction is begun again without it.
// A savepoint takes the lock before it is set, so that no write after it has to end the
// transaction (which would end the savepoint too).
void EmbeddedEngine::takeWriteLock(bool beforeSavepoint) {
    sqlite3* db = handle();
    if (sqlite3_get_autocommit(db) != 0) {
        return;
    }
    const int state = sqlite3_txn_state(db, "main");
    if (state != SQLITE_TXN_READ && !(beforeSavepoint && state == SQLITE_TXN_NONE)) {
        return;
    }
    run(QStringLiteral("COMMIT"), {});
    try {
        run(QStringLiteral("BEGIN IMMEDIATE"), {});
    } catch (const DbError&) {
        run(QStringLiteral("BEGIN"), {});
        throw;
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
        {QStringLiteral("*.db")}, QDir::Files | QDir::Readable | QDir::NoSymLinks,
        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // Sizes in kilobytes, as the server reports them.
        result.rows << QVector<QVariant>{file.completeBaseName(), int(file.size() / 1024),
                                         QVariant(QMetaType::fromType<QString>())};
    }
    return result;
}

const EmbeddedEngine::Translated& EmbeddedEngine::translation(const QString& tsql) {
    if (const auto* kept = translations_.find(tsql)) {
        return *kept;
    }
    static const QRegularExpression schemaChange(QStringLiteral(R"(^\s*(CREATE|ALTER|DROP)\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression savepointEnd(QStringLiteral(R"(^\s*(ROLLBACK|RELEASE)\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression savepoint(QStringLiteral(R"(^\s*SAVEPOINT\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    Translated translated{tsql::toSqlite(tsql)};
    const QString first = translated.translation.statements.value(0);
    translated.endsSavepoint = savepointEnd.match(first).hasMatch();
    translated.setsSavepoint = savepoint.match(first).hasMatch();
    for (const QString& statement : std::as_const(translated.translation.statements)) {
        translated.changesSchema =
            translated.changesSchema || schemaChange.match(statement).hasMatch();
    }
    return translations_.keep(tsql, std::move(translated));
}

ResultSet EmbeddedEngine::select(const QString& tsql, const QVariantList& params) {
    const tsql::SqliteTranslation translation = this->translation(tsql).translation;
    checkFile();
    if (translation.listDatabases) {
        return listDatabases();
    }
    if (translation.statements.size() != 1) {
        throw DbError(QStringLiteral("A query must be one statement that returns rows."));
    }
    return SqlEngine::select(translation.statements.first(), params);
}

QVector<int> EmbeddedEngine::textLengths(const QSqlQuery& query, int columns) const {
    // The driver does not report lengths: they come from the declared types of the
    // statement the query ran.
    QVector<int> lengths(columns, -1);
    sqlite3_stmt* statement = sqliteStatement(query);
    if (!statement) {
        return lengths;
    }
    for (int i = 0; i < columns && i < sqlite3_column_count(statement); ++i) {
        if (const char* declared = sqlite3_column_decltype(statement, i)) {
            lengths[i] = declaredTextLength(QString::fromUtf8(declared));
        }
    }
    return lengths;
}

int EmbeddedEngine::execute(const QString& tsql, const QVariantList& params) {
    // A copy: running the statements may make room in the cache.
    const Translated translated = this->translation(tsql);
    const tsql::SqliteTranslation& translation = translated.translation;
    if (translation.listDatabases) {
        return 0;
    }
    checkFile();
    const QString first = translation.statements.value(0);
    if (!translated.endsSavepoint) {
        takeWriteLock(translated.setsSavepoint);
    }
    const bool changesSchema = translated.changesSchema;
    int touched = 0;
    if (translation.statements.size() == 1) {
        touched = params.isEmpty() ? SqlEngine::execute(first, params) : executeKept(first, params);
    } else {
        if (!params.isEmpty()) {
            throw DbError(QStringLiteral("Parameters need a command of one statement."));
        }
        // One T-SQL command is all or nothing, also where it takes several SQLite statements.
        run(QStringLiteral("SAVEPOINT qmad_command"), {});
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
    }
    if (changesSchema) {
        refreshColumnRules(handle());
    }
    return touched;
}

void EmbeddedEngine::forgetKeptStatements() {
    keptWrites_.clear();
    forgetPreparedStatements();
}

int EmbeddedEngine::executeKept(const QString& statement, const QVariantList& params) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = handle();
    std::shared_ptr<SqliteStatement>* found = keptWrites_.find(statement);
    // Held here too: nothing run meanwhile may take it away.
    const std::shared_ptr<SqliteStatement> held =
        found ? *found
              : keptWrites_.keep(statement, std::make_shared<SqliteStatement>(db, statement, true));
    SqliteStatement& kept = *held;
    int touched = 0;
    try {
        if (kept.parameterCount() != params.size()) {
            throw DbError(QStringLiteral("Parameter count mismatch"));
        }
        for (int i = 0; i < params.size(); ++i) {
            kept.bind(i + 1, params[i]);
        }
        kept.next();  // a row the statement returns is not read
        touched = sqlite3_changes(db);
        kept.reset();
    } catch (const DbError&) {
        kept.reset();
        logRun(false, timer.elapsed(), statement);
        throw;
    }
    logRun(true, timer.elapsed(), statement);
    return touched;
}

QVariant EmbeddedEngine::insertRow(const QString& table, const QString& text,
                                   const QVariantList& params) {
    execute(text, params);
    // Only an INTEGER PRIMARY KEY (what IDENTITY becomes here) is the row's identity.
    SqliteStatement key(handle(),
                        QStringLiteral("SELECT type FROM pragma_table_info(?1) WHERE pk > 0"));
    key.bind(1, table);
    QStringList keyTypes;
    while (key.next()) {
        keyTypes << key.text(0);
    }
    if (keyTypes.size() == 1 &&
        keyTypes.first().compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0) {
        return QVariant(qlonglong(sqlite3_last_insert_rowid(handle())));
    }
    return {};
}

}  // namespace qmad::db
