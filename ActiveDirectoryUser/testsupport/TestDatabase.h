#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "DbConnection.h"
#include "DbQuery.h"
#include "TestServer.h"

namespace qmad::testsupport {

// A temporary embedded server with one database made from T-SQL statements, and the tool's
// own connection to it, open.
class TestDatabase {
public:
    TestDatabase(const QString& database, const QStringList& statements);

    TestServer& server() { return server_; }
    db::DbConnection& connection() { return connection_; }
    // A data set of the connection holding `sql`, not yet run.
    std::unique_ptr<db::DbQuery> query(const QStringList& sql);

private:
    TestServer server_;
    db::DbConnection connection_;
};

}  // namespace qmad::testsupport
