#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace qmad::testsupport {

// A temporary embedded "server": a folder whose NAME.db files are its databases. Tests
// create product databases in it from T-SQL and check table contents through a plain
// SQLite connection of their own. Failures throw qmad::db::DbError.
class TestServer {
public:
    TestServer();
    // The server's folder is made in parentFolder (e.g. a file system a test breaks); empty:
    // in the temporary folder.
    explicit TestServer(const QString& parentFolder);

    bool isValid() const { return dir_.isValid(); }
    QString folder() const { return dir_.path(); }
    QString databasePath(const QString& database) const;

    void createEmptyDatabase(const QString& database) const;
    // Runs a T-SQL script file (batches split on "GO" lines) in a new database.
    void createDatabase(const QString& database, const QString& scriptPath) const;
    // Runs each T-SQL statement in a new database, in order.
    void createDatabaseFromStatements(const QString& database, const QStringList& statements) const;

    // The ADO connection string the main window builds, pointing at this server.
    QString connectionString(const QString& database = {}, const QString& user = "sa",
                             const QString& password = {}) const;

    // Plain SQLite access beside the tool's own connection (SQLite syntax, not T-SQL).
    QVariant queryScalar(const QString& database, const QString& sql) const;
    QList<QVariantList> rows(const QString& database, const QString& sql) const;
    int exec(const QString& database, const QString& sql) const;  // rows changed

    // The demo product database script of the source tree.
    static QString demoScriptPath();

private:
    QTemporaryDir dir_;
};

}  // namespace qmad::testsupport
