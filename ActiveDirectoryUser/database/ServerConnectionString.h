#pragma once

#include <QString>

namespace qmad::database {

inline constexpr char kSqlProvider[] = "SQLOLEDB.1";

// The connection string of the SQL login: Provider, Password, Persist Security Info,
// User ID, Initial Catalog and Data Source, in that order. Values go in as typed; only a
// value that could end its setting or start another one (";", quotes, "=", blanks at either
// end) is quoted the OLE DB way, so it reaches the server unchanged and adds no setting.
// An empty database leaves the login's default database in use.
QString serverConnectionString(const QString& password, const QString& userName,
                               const QString& database, const QString& server);

}  // namespace qmad::database
