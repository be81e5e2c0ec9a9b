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
    // The insert and SCOPE_IDENTITY() in one batch, so the value is this insert's.
    QString insertText(const QString& insert) const override;
    QVariant insertRow(const QString& table, const QString& text,
                       const QVariantList& params) override;

    static constexpr int kLoginTimeoutSeconds = 5;
};

}  // namespace qmad::db
