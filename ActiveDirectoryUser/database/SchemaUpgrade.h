#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace qmad::db {
class DbConnection;
class DbQuery;
}  // namespace qmad::db

// Bringing a product database's schema up to date, as "Öppna databasen" does it: the main
// window runs it with its own query components, tools (qmad-dbscript --upgrade) with their own
// queries on their connection. Widget-free.
namespace qmad::database {

struct SchemaUpgradeQueries {
    db::DbQuery* probe = nullptr;  // the count and select probes
    db::DbQuery* createQuillmorAdAccess = nullptr;
    db::DbQuery* createQuillmorTs32AdAccess = nullptr;
    db::DbQuery* createQuillmorYvAdAccess = nullptr;
    db::DbQuery* createQuillmorLm32AdAccess = nullptr;
    db::DbQuery* createQuillmorStenAdAccess = nullptr;
    db::DbQuery* addPermissionColumns = nullptr;  // its first line is set per table
    db::DbQuery* createActiveDirUser = nullptr;
    db::DbQuery* addAdUserNameToVardgivare = nullptr;
    db::DbQuery* addAdUserNameToKlinVardgivare = nullptr;
};

// Gives the upgrade's queries their statements.
void setSchemaUpgradeStatements(const SchemaUpgradeQueries& queries);

// Told of a failing step with the step's own message, inside the handler of the step's
// exception (std::current_exception() is the error); the upgrade then stops.
using SchemaStepFailure = std::function<void(const QString& message)>;

// The three phases: the five rights tables; their permission columns and ACTIVEDIRUSER; the
// caretaker link columns (VARDGIVARE, and KLINVARDGIVARE where it exists). What exists is
// left as it is. Each phase commits and begins a new transaction; a successful upgrade ends
// with no transaction open. False when a step failed (told to `failure`, a failed caretaker
// step rolled back); a failing probe of the first two phases is thrown.
bool upgradeSchema(db::DbConnection& connection, const SchemaUpgradeQueries& queries,
                   const SchemaStepFailure& failure);

// A tool's own upgrade queries on a connection, their statements set.
class OwnSchemaUpgradeQueries {
public:
    explicit OwnSchemaUpgradeQueries(db::DbConnection& connection);
    ~OwnSchemaUpgradeQueries();
    const SchemaUpgradeQueries& queries() const { return queries_; }

private:
    std::array<std::unique_ptr<db::DbQuery>, 10> owned_;
    SchemaUpgradeQueries queries_;
};

}  // namespace qmad::database
