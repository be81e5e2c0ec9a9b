/*
 * Brings a product database's schema up to date in three phases, each stopping the whole upgrade
 * at its first failed step. Phase 1 creates missing rights tables, phase 2 adds the permission
 * columns and the service account table, and phase 3 adds the caretaker link columns. The work
 * goes through a SchemaUpgradeQueries set of query pointers, either borrowed from the window or
 * owned by OwnSchemaUpgradeQueries. setSchemaUpgradeStatements must assign their statements before
 * upgradeSchema runs. Phases 1 and 2 each end with commitAndBegin on the connection, while phase 3
 * commits each column on its own and commits whatever is open at the end.
 */
#include "SchemaUpgrade.h"

#include <iterator>
#include <tuple>

#include "DbConnection.h"
#include "DbQuery.h"
#include "SchemaProbes.h"
#include "SchemaStatements.h"

namespace qmad::database {

namespace {

// Passed to the callback when the ACTIVEDIRUSER create fails in phase 2.
const QString kCreateActiveDirUserFailed =
    QStringLiteral("Det gick inte att skapa tabellen ACTIVEDIRUSER!");
const QString kVardgivareColumnFailed =
    QStringLiteral("Det gick inte att lägga till fältet ADUSERNAME  i tabellen VARDGIVARE!");
const QString kKlinVardgivareColumnFailed =
    QStringLiteral("Det gick inte att lägga till fältet ADUSERNAME i tabellen KLINVARDGIVARE!");
// Used when anything in phase 3 throws outside the two column statements themselves, such as a
// probe or a transaction call.
const QString kCaretakerUpdateFailed =
    QStringLiteral("Det gick inte att uppdatera tabellen VARDGIVARE med ADUSERNAME!");

// The statements are globals of another file: referred to by address, so that these tables
// never copy one before it is initialised.
struct RightsTableCreate {
    // Address of the count-probe text; a count of zero means the table must be created.
    const QString* tableProbe;
    // Pointer to member that selects which query of a given SchemaUpgradeQueries runs the create,
    // so one table of steps serves both the window's query set and an owned one.
    db::DbQuery* SchemaUpgradeQueries::*createQuery;
    // Passed to the callback when the create statement throws.
    QString failedMessage;
};

struct RightsTableExtend {
    // A count of zero from this probe means the permission columns are still missing.
    const QString* columnProbe;
    // Written over the first line of the shared addPermissionColumns query.
    const QString* alterLine;
    QString failedMessage;
};

// The order in which the rights tables are created.
const RightsTableCreate kCreateOrder[] = {
    {&schema::kTableProbeQuillmorAdAccess, &SchemaUpgradeQueries::createQuillmorAdAccess,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORADACCESS!")},
    {&schema::kTableProbeQuillmorTs32AdAccess, &SchemaUpgradeQueries::createQuillmorTs32AdAccess,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORTS32ADACCESS!")},
    {&schema::kTableProbeQuillmorStenAdAccess, &SchemaUpgradeQueries::createQuillmorStenAdAccess,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORSTENADACCESS!")},
    {&schema::kTableProbeQuillmorLm32AdAccess, &SchemaUpgradeQueries::createQuillmorLm32AdAccess,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORLM32ADACCESS!")},
    {&schema::kTableProbeQuillmorYvAdAccess, &SchemaUpgradeQueries::createQuillmorYvAdAccess,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORYVADACCESS!")},
};

// The order in which the rights tables get their permission columns; the products'
// messages differ in wording and are kept as they are.
const RightsTableExtend kExtendOrder[] = {
    {&schema::kColumnProbeQuillmorYvAdAccess, &schema::kAlterLineQuillmorYvAdAccess,
     QStringLiteral("Det gick inte att redigera tabellen QUILLMORYVADACCESS!")},
    {&schema::kColumnProbeQuillmorAdAccess, &schema::kAlterLineQuillmorAdAccess,
     QStringLiteral("Det gick inte att redigera tabellen QUILLMORADACCESS!")},
    {&schema::kColumnProbeQuillmorTs32AdAccess, &schema::kAlterLineQuillmorTs32AdAccess,
     QStringLiteral("Det gick inte att skapa redigera QUILLMORTS32ADACCESS!")},
    {&schema::kColumnProbeQuillmorStenAdAccess, &schema::kAlterLineQuillmorStenAdAccess,
     QStringLiteral("Det gick inte att skapa redigera QUILLMORSTENADACCESS!")},
    {&schema::kColumnProbeQuillmorLm32AdAccess, &schema::kAlterLineQuillmorLm32AdAccess,
     QStringLiteral("Det gick inte att skapa redigera QUILLMORLM32ADACCESS!")},
};

// Runs a schema statement; on failure tells the step's message and answers false.
bool executeStep(db::DbQuery& statement, const QString& failedMessage,
                 const SchemaStepFailure& failure) {
    // Catches every exception type, so a driver error of any kind becomes false plus a message
    // instead of reaching the phase.
    try {
        statement.execSQL();
        return true;
    } catch (...) {
        // Called inside the catch, so the callback can still read the current exception's text.
        failure(failedMessage);
        return false;
    }
}

// Ends phases 1 and 2, so their DDL is committed before the next phase probes the schema.
void commitAndBeginNew(db::DbConnection& connection) {
    connection.commitAndBegin();
}

// After a failed caretaker step its failure is already told; a failing rollback would only
// hide it behind a second one.
void rollbackIfOpen(db::DbConnection& connection) {
    try {
        if (connection.inTransaction())
            connection.rollbackTrans();
    } catch (...) {
    }
}

// Phase 1: the five rights tables.
bool createRightsTables(db::DbConnection& connection, const SchemaUpgradeQueries& q,
                        const SchemaStepFailure& failure) {
    // Order is Ad, Ts32, Sten, Lm32, Yv, and a table whose probe counts one or more is left alone.
    // A throwing probe is not caught here: it leaves upgradeSchema and reaches the caller.
    for (const auto& table : kCreateOrder) {
        if (countProbe(*q.probe, *table.tableProbe) == 0 &&
            !executeStep(*(q.*table.createQuery), table.failedMessage, failure))
            return false;
    }
    // Reached only when every missing table was created. A failure returns earlier, leaving any
    // creates already run in the open transaction.
    commitAndBeginNew(connection);
    return true;
}

// Phase 2: the permission columns of every rights table and the service account table.
bool extendRightsTables(db::DbConnection& connection, const SchemaUpgradeQueries& q,
                        const SchemaStepFailure& failure) {
    // One query serves all five tables: its first line is replaced for each table while the seven
    // ADD lines stay. For QUILLMORYVADACCESS the statement becomes "ALTER TABLE
    // QUILLMORYVADACCESS" followed by the ADD lines.
    db::DbQuery& alter = *q.addPermissionColumns;
    for (const auto& table : kExtendOrder) {
        if (countProbe(*q.probe, *table.columnProbe) != 0)
            continue;
        alter.setSqlLine(0, *table.alterLine);
        if (!executeStep(alter, table.failedMessage, failure))
            return false;
    }
    // ACTIVEDIRUSER is created after the columns, in the same transaction, and before this phase
    // commits.
    if (countProbe(*q.probe, schema::kTableProbeActiveDirUser) == 0 &&
        !executeStep(*q.createActiveDirUser, kCreateActiveDirUserFailed, failure))
        return false;
    commitAndBeginNew(connection);
    return true;
}

// Adds ADUSERNAME to a caretaker table and commits it on its own. False when the statement
// failed: told, and the transaction rolled back.
bool addCaretakerLink(db::DbConnection& connection, db::DbQuery& statement, const QString& failed,
                      const SchemaStepFailure& failure) {
    try {
        statement.execSQL();
    } catch (...) {
        failure(failed);
        // Rolls back only the current transaction. A VARDGIVARE column already committed stays
        // when the KLINVARDGIVARE step fails.
        rollbackIfOpen(connection);
        return false;
    }
    // Each column is committed as soon as it is added, which is why a later failure cannot undo an
    // earlier column.
    commitAndBeginNew(connection);
    return true;
}

// Phase 3: the caretaker link columns. Ends with no transaction open on success.
bool addCaretakerLinks(db::DbConnection& connection, const SchemaUpgradeQueries& q,
                       const SchemaStepFailure& failure) {
    db::DbQuery& probe = *q.probe;
    try {
        // Begins a transaction if none is open, so the rollback and commit paths below have one to
        // work on.
        if (!connection.inTransaction())
            connection.beginTrans();
        // The probes swallow their own errors, so a failing FieldExists counts as a missing column
        // and leads to the ALTER.
        if (!FieldExists(probe, QStringLiteral("VARDGIVARE"), QStringLiteral("ADUSERNAME")) &&
            !addCaretakerLink(connection, *q.addAdUserNameToVardgivare, kVardgivareColumnFailed,
                              failure))
            return false;
        // Without a KLINVARDGIVARE table the step is skipped and the phase still succeeds.
        if (TableExists(probe, QStringLiteral("KLINVARDGIVARE")) &&
            !FieldExists(probe, QStringLiteral("KLINVARDGIVARE"), QStringLiteral("ADUSERNAME")) &&
            !addCaretakerLink(connection, *q.addAdUserNameToKlinVardgivare,
                              kKlinVardgivareColumnFailed, failure))
            return false;
        // Commits the transaction begun by the last commitAndBegin, so on success the caller gets
        // a connection with no transaction open.
        if (connection.inTransaction())
            connection.commitTrans();
        return true;
    } catch (...) {
        failure(kCaretakerUpdateFailed);
        rollbackIfOpen(connection);
        return false;
    }
}

}  // namespace

// Every pointer in q is dereferenced; none is checked for null.
void setSchemaUpgradeStatements(const SchemaUpgradeQueries& q) {
    q.createQuillmorAdAccess->setSql(schema::kCreateQuillmorAdAccess);
    q.createQuillmorTs32AdAccess->setSql(schema::kCreateQuillmorTs32AdAccess);
    q.createQuillmorYvAdAccess->setSql(schema::kCreateQuillmorYvAdAccess);
    q.createQuillmorLm32AdAccess->setSql(schema::kCreateQuillmorLm32AdAccess);
    q.createQuillmorStenAdAccess->setSql(schema::kCreateQuillmorStenAdAccess);
    q.addPermissionColumns->setSql(schema::kAddDicomFieldsTemplate);
    q.createActiveDirUser->setSql(schema::kCreateActiveDirUser);
    q.addAdUserNameToVardgivare->setSql(schema::kAddAdUserNameToVardgivare);
    q.addAdUserNameToKlinVardgivare->setSql(schema::kAddAdUserNameToKlinVardgivare);
}

// Short-circuits: a false from one phase skips the later ones. For example, a failed create in
// phase 1 means no column or caretaker step runs.
bool upgradeSchema(db::DbConnection& connection, const SchemaUpgradeQueries& queries,
                   const SchemaStepFailure& failure) {
    return createRightsTables(connection, queries, failure) &&
           extendRightsTables(connection, queries, failure) &&
           addCaretakerLinks(connection, queries, failure);
}

OwnSchemaUpgradeQueries::OwnSchemaUpgradeQueries(db::DbConnection& connection) {
    // Lists the slots in the same order as owned_. The static_assert keeps the two counts equal,
    // so adding a slot means adding it to both the struct and owned_.
    db::DbQuery** targets[] = {&queries_.probe,
                               &queries_.createQuillmorAdAccess,
                               &queries_.createQuillmorTs32AdAccess,
                               &queries_.createQuillmorYvAdAccess,
                               &queries_.createQuillmorLm32AdAccess,
                               &queries_.createQuillmorStenAdAccess,
                               &queries_.addPermissionColumns,
                               &queries_.createActiveDirUser,
                               &queries_.addAdUserNameToVardgivare,
                               &queries_.addAdUserNameToKlinVardgivare};
    static_assert(std::size(targets) == std::tuple_size_v<decltype(owned_)>);
    for (std::size_t i = 0; i < owned_.size(); ++i) {
        // Each query is created on the given connection and owned here; queries_ only borrows the
        // raw pointers.
        owned_[i] = std::make_unique<db::DbQuery>(&connection);
        *targets[i] = owned_[i].get();
    }
    // Runs last, once every slot points at a live query.
    setSchemaUpgradeStatements(queries_);
}

OwnSchemaUpgradeQueries::~OwnSchemaUpgradeQueries() = default;

}  // namespace qmad::database
