// qmad-dbscript: runs a T-SQL script in a database of an embedded server folder, through
// the same connection the tool uses. Makes the folder and the database when missing; with
// --upgrade it then brings the schema up to date as "Öppna databasen" does.
#include "ConnectionString.h"
#include "DbConnection.h"
#include "DbError.h"
#include "EmbeddedEngine.h"
#include "SchemaUpgrade.h"
#include "SqlScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Prints the usage on standard error; status 2 marks wrong arguments, apart from status 1 for a
// failed run.
int usage() {
    QTextStream(stderr) << "usage: qmad-dbscript [--replace] [--upgrade] <server-folder> "
                           "<database> <script.sql>\n"
                           "  Runs a T-SQL script (batches separated by GO lines) in\n"
                           "  <server-folder>/<database>.db, made when missing.\n"
                           "  --replace  start from an empty database\n"
                           "  --upgrade  then bring the product database's schema up to date,\n"
                           "             as opening it in the program does\n";
    return 2;
}

// The upgrade of the program's "Öppna databasen"; a failing step throws its message with the
// error.
void bringSchemaUpToDate(qmad::db::DbConnection& connection) {
    using namespace qmad::database;
    const OwnSchemaUpgradeQueries queries(connection);
    QString failure;
    // A transaction is begun only when the connection is not already in one, so an open
    // transaction the script left is used as it is.
    if (!connection.inTransaction())
        connection.beginTrans();
    const bool upgraded = qmad::database::upgradeSchema(
        connection, queries.queries(), [&failure](const QString& message) {
            // The callback rethrows the exception being handled to read its what() text, so it
            // must be called while one is being handled; the last call's message and text make the
            // DbError thrown below.
            try {
                throw;
            } catch (const std::exception& e) {
                failure = message + QStringLiteral(" ") + QString::fromUtf8(e.what());
            }
        });
    if (!upgraded)
        throw qmad::db::DbError(failure);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // removeAll returns how many copies it took out, so the flags may stand anywhere and more than
    // once; "--upgrade srv db s.sql" leaves three arguments.
    const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
    const bool upgrade = args.removeAll(QStringLiteral("--upgrade")) > 0;
    if (args.size() != 3) {
        return usage();
    }
    // Made absolute so that the connection's Data Source names the same folder whatever the
    // working directory is.
    const QString folder = QFileInfo(args[0]).absoluteFilePath();
    const QString database = args[1];
    const QString scriptPath = args[2];
    try {
        using qmad::db::EmbeddedEngine;
        if (!QDir().mkpath(folder)) {
            throw qmad::db::DbError(QStringLiteral("Cannot make the folder %1.").arg(folder));
        }
        // Read before a --replace removes anything, so a failure to read the script comes before
        // the old database is gone.
        const QString script = qmad::db::readScriptFile(scriptPath);
        const QString path = EmbeddedEngine::databasePath(folder, database);
        if (replace && QFileInfo::exists(path) && !QFile::remove(path)) {
            throw qmad::db::DbError(QStringLiteral("Cannot remove %1.").arg(path));
        }
        EmbeddedEngine::createDatabase(folder, database);

        using qmad::db::AdoConnectionString;
        qmad::db::DbConnection connection;
        connection.setProvider(QStringLiteral("SQLOLEDB.1"));
        connection.setConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=%1;Data Source=%2")
                .arg(AdoConnectionString::quoteValue(database),
                     AdoConnectionString::quoteValue(folder)));
        connection.open();
        // The upgrade runs on the same open connection, after the whole script.
        qmad::db::runScript(connection, script);
        if (upgrade)
            bringSchemaUpToDate(connection);
        connection.close();
        QTextStream(stdout) << "Ran " << scriptPath << " in " << path << "\n";
        return 0;
    } catch (const qmad::db::DbError& error) {
        QTextStream(stderr) << "qmad-dbscript: " << error.text() << "\n";
        return 1;
    }
}
