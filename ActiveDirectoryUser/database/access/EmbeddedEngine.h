#pragma once

#include "SqlEngine.h"

namespace qmad::db {

// The embedded engine: a "server" is a local folder and each of its databases a file
// NAME.db (SQLite). It answers the T-SQL the tool sends as SQL Server would, including
// the catalogue probes over sysobjects, syscolumns and object_id(), and sp_databases.
// A connection without a database opens master.db, made on demand in the folder.
class EmbeddedEngine : public SqlEngine {
public:
    // Opens <folder>/<database>.db, which must exist (an empty name opens master.db).
    EmbeddedEngine(const QString& folder, const QString& database);

    ResultSet select(const QString& tsql, const QVariantList& params) override;
    int execute(const QString& tsql, const QVariantList& params) override;
    bool isEmbedded() const override { return true; }

    static QString defaultDatabase() { return QStringLiteral("master"); }
    // <folder>/<name>.db; throws DbError for a name that is not a plain file name.
    static QString databasePath(const QString& folder, const QString& name);
    // Makes an empty database file unless it exists already.
    static void createDatabase(const QString& folder, const QString& name);

private:
    void installCatalogue();
    ResultSet listDatabases() const;

    QString folder_;
};

}  // namespace qmad::db
