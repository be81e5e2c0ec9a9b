#pragma once

#include "ConnectionString.h"
#include "SqlEngine.h"

namespace qmad::db {

// SQL Server through Qt's ODBC driver and FreeTDS's ODBC driver. The ADO connection
// string is translated by toOdbcConnection(); logins time out after a few seconds. The
// session is protected as security says (encryption required by default).
class OdbcEngine : public SqlEngine {
public:
    explicit OdbcEngine(const QString& adoConnectionString,
                        const SqlServerSecurity& security = SqlServerSecurity());
    bool isEmbedded() const override { return false; }

    static constexpr int kLoginTimeoutSeconds = 5;
};

}  // namespace qmad::db
