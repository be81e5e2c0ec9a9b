#pragma once

#include <memory>

#include "RecentlyUsed.h"
#include "SqlEngine.h"
#include "SqliteStatement.h"
#include "TsqlTranslator.h"

struct sqlite3;

namespace qmad::db {

// The embedded engine: a "server" is a local folder and each of its databases a file
// NAME.db (SQLite). It answers the T-SQL the tool sends as SQL Server would, including
// the catalogue probes over sysobjects, syscolumns and object_id(), and sp_databases.
// A connection without a database opens master.db, made on demand in the folder (an empty
// database in memory where the folder cannot be written).
// Text columns follow SQL Server's rules (ServerTextRules.h); the file is kept in
// write-ahead-log mode so other processes read while the tool holds a transaction.
class EmbeddedEngine : public SqlEngine {
public:
    // Opens <folder>/<database>.db, which must exist as a plain file of the folder (an empty
    // name opens master.db).
    EmbeddedEngine(const QString& folder, const QString& database);
    // The last connection to leave a file puts it back into the plain rollback journal, so a
    // file at rest opens anywhere, also in a folder that cannot be written.
    ~EmbeddedEngine() override;

    ResultSet select(const QString& tsql, const QVariantList& params) override;
    int execute(const QString& tsql, const QVariantList& params) override;
    QVariant insertRow(const QString& table, const QString& text,
                       const QVariantList& params) override;
    bool isEmbedded() const override { return true; }

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    // SQLite's own answer: whether the file is out of autocommit mode.
    std::optional<bool> holdsTransaction() override;

    static QString defaultDatabase() { return QStringLiteral("master"); }
    static constexpr int kKeptStatements = 64;
    // <folder>/<name>.db; throws DbError for a name that is not a plain file name.
    static QString databasePath(const QString& folder, const QString& name);
    // Makes an empty database file unless it exists already.
    static void createDatabase(const QString& folder, const QString& name);

protected:
    QVector<int> textLengths(const QSqlQuery& query, int columns) const override;

private:
    void openFile();
    void installCatalogue();
    ResultSet listDatabases() const;
    // Before a statement: a database file replaced behind the tool's back (deleted and
    // restored) is opened again, where no transaction ties the connection to the old one.
    void checkFile();
    sqlite3* handle();
    bool transactionOpen();
    // Before a write inside the open transaction: makes it wait for the write lock as a
    // write outside one does.
    void takeWriteLock(bool beforeSavepoint);
    // One statement with parameters that returns no rows, run on a kept statement.
    int executeKept(const QString& statement, const QVariantList& params);
    void forgetKeptStatements();
    // A T-SQL text translated, and what its statements do to the connection.
    struct Translated {
        tsql::SqliteTranslation translation;
        bool endsSavepoint = false;  // its first statement: ROLLBACK or RELEASE
        bool setsSavepoint = false;  // its first statement: SAVEPOINT
        bool changesSchema = false;  // CREATE, ALTER or DROP among them
    };
    // The same texts come again and again: each is translated once.
    const Translated& translation(const QString& tsql);

    QString folder_;
    QString path_;  // empty for the in-memory master
    quint64 device_ = 0;
    quint64 inode_ = 0;
    // Writes with parameters run on kept SQLite statements: preparing one compiles the text
    // rules (triggers) of its table. SQLite prepares a kept one again after a schema change.
    RecentlyUsed<std::shared_ptr<SqliteStatement>> keptWrites_{kKeptStatements};
    RecentlyUsed<Translated> translations_{kKeptStatements};
};

}  // namespace qmad::db
