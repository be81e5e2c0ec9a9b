#pragma once

#include "SqlEngine.h"

namespace qmad::db {

// SQL Server through Qt's ODBC driver and FreeTDS's ODBC driver. The ADO connection
// string is translated by toOdbcConnectionString(); logins time out after a few seconds.
class OdbcEngine : public SqlEngine {
public:
    explicit OdbcEngine(const QString& adoConnectionString);
    bool isEmbedded() const override { return false; }

    static constexpr int kLoginTimeoutSeconds = 5;
};

}  // namespace qmad::db
