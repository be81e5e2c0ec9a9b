/*
 * Builds the SQL login's OLE DB connection string from four typed values, passing each through
 * AdoConnectionString::quoteValue so that none of them can end its setting or start another.
 */
#include "ServerConnectionString.h"

#include "ConnectionString.h"

namespace qmad::database {

QString serverConnectionString(const QString& password, const QString& userName,
                               const QString& database, const QString& server) {
    using db::AdoConnectionString;
    // For example, the password a;b goes in as Password="a;b", which the parser reads back as a;b
    // rather than as a second setting.
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") +
           AdoConnectionString::quoteValue(password) +
           QStringLiteral(";Persist Security Info=True;") + QStringLiteral("User ID=") +
           AdoConnectionString::quoteValue(userName) + QStringLiteral(";Initial Catalog=") +
           AdoConnectionString::quoteValue(database) + QStringLiteral(";Data Source=") +
           AdoConnectionString::quoteValue(server);
}

}  // namespace qmad::database
