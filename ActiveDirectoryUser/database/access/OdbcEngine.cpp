#include "OdbcEngine.h"

#include "ConnectionString.h"
#include "DbError.h"

namespace qmad::db {

OdbcEngine::OdbcEngine(const QString& adoConnectionString) : SqlEngine(QStringLiteral("QODBC")) {
    const QString odbc = toOdbcConnectionString(adoConnectionString);
    // Qt's ODBC driver reads any string holding ".dsn" as the name of a file DSN, which
    // would lose every setting: refuse clearly instead of failing obscurely.
    if (odbc.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive)) {
        throw DbError(
            QStringLiteral("The ODBC driver cannot take a connection setting that "
                           "contains \".dsn\" (server, database, user or password)."));
    }
    database().setDatabaseName(odbc);
    database().setConnectOptions(
        QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds));
    try {
        openDatabase();
    } catch (const DbError& error) {
        const QString server = AdoConnectionString::parse(adoConnectionString).dataSource();
        throw DbError(QStringLiteral("Cannot connect to the SQL Server \"%1\": %2")
                          .arg(server, error.text()));
    }
}

}  // namespace qmad::db
