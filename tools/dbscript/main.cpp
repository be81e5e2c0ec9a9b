// qmad-dbscript: runs a T-SQL script in a database of an embedded server folder, through
// the same connection the tool uses. Makes the folder and the database when missing.
#include "ConnectionString.h"
#include "DbConnection.h"
#include "DbError.h"
#include "EmbeddedEngine.h"
#include "SqlScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

int usage() {
    QTextStream(stderr) << "usage: qmad-dbscript [--replace] <server-folder> <database> "
                           "<script.sql>\n"
                           "  Runs a T-SQL script (batches separated by GO lines) in\n"
                           "  <server-folder>/<database>.db, made when missing.\n"
                           "  --replace  start from an empty database\n";
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
    if (args.size() != 3) {
        return usage();
    }
    const QString folder = QFileInfo(args[0]).absoluteFilePath();
    const QString database = args[1];
    const QString scriptPath = args[2];
    try {
        using qmad::db::EmbeddedEngine;
        if (!QDir().mkpath(folder)) {
            throw qmad::db::DbError(QStringLiteral("Cannot make the folder %1.").arg(folder));
        }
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
        qmad::db::runScript(connection, script);
        connection.close();
        QTextStream(stdout) << "Ran " << scriptPath << " in " << path << "\n";
        return 0;
    } catch (const qmad::db::DbError& error) {
        QTextStream(stderr) << "qmad-dbscript: " << error.text() << "\n";
        return 1;
    }
}
