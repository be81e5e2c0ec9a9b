#include "RightsChanges.h"

#include <QHash>

#include "DbConnection.h"
#include "DbQuery.h"
#include "PendingRightsWork.h"
#include "ProductTables.h"
#include "RightsKeySet.h"

namespace qmad::review {

namespace {

// Joins a transaction that is already open rather than beginning another, so the savepoint below
// nests inside the work the connection already holds.
void ensureTransaction(qmad::db::DbConnection& connection) {
    if (!connection.inTransaction())
        connection.beginTrans();
}

// Runs `change` between a savepoint and its end: on failure everything it did is undone
// (or went with the transaction, when the engine ended it) and the error passes on.
template <typename Change>
void allOrNothing(qmad::db::DbConnection& connection, const QString& savepoint, Change change) {
    ensureTransaction(connection);
    connection.saveTransaction(savepoint);
    try {
        change();
    } catch (...) {
        try {
            connection.rollbackToSavepoint(savepoint);
        } catch (...) {
            // The change's own error is the one to report.
        }
        // A bare throw rethrows the caught exception with its own type, so callers that catch
        // std::exception or DbError receive the change's original error.
        throw;
    }
}

// Builds a skip-list entry as the key followed by the product's name in parentheses, the same form
// the revoke confirmation lists.
QString rowName(const QString& key, int product) {
    return QStringLiteral("%1 (%2)").arg(key, qmad::rights::productName(product));
}

}  // namespace

void revokeLines(qmad::db::DbConnection& connection, const QVector<ReviewLine>& lines) {
    allOrNothing(connection, QStringLiteral("qmad_revoke"), [&] {
        for (const ReviewLine& line : lines)
            qmad::rights::deleteRightsRow(connection, line.product, line.key);
    });
    // Records are added only after every delete succeeded; recording inside the loop would leave
    // records for rows the rollback restored when a later delete throws.
    for (const ReviewLine& line : lines)
        connection.recordPending(qmad::rights::revokedWork(line.product, line.key));
}

CopySkipped copyRights(qmad::db::DbConnection& connection, const QVector<ReviewLine>& source,
                       const QStringList& targetKeys, const QVector<UnsavedRow>& unsavedRows) {
    CopySkipped skipped;
    QList<qmad::db::PendingWork> copied;
    allOrNothing(connection, QStringLiteral("qmad_copy"), [&] {
        // The keys each table holds, compared as the key column's collation does (case and
        // trailing blanks ignored), so a differently spelled key counts as the same account.
        QHash<int, qmad::directory::RightsKeySet> held;
        // Each product is read only once, however many source rows it has, and every product that
        // occurs in source gets an entry, so held[row.product] below always finds one.
        for (const ReviewLine& row : source)
            if (!held.contains(row.product))
                held.insert(row.product,
                            qmad::directory::RightsKeySet::read(
                                connection, qmad::rights::rightsQueryLines(row.product)));
        // Compares product and normalized key, so an unsaved row matches a target in the same way
        // the held sets do.
        const auto unsaved = [&](int product, const QString& key) {
            for (const UnsavedRow& row : unsavedRows)
                if (row.first == product && qmad::directory::RightsKeySet::normalized(row.second) ==
                                                qmad::directory::RightsKeySet::normalized(key))
                    return true;
            return false;
        };
        qmad::db::DbQuery query(&connection, QStringLiteral("QREVIEWCOPY"));
        query.declareParam(QString::fromLatin1(qmad::rights::kKeyParam),
                           qmad::db::ParamType::String, qmad::rights::kKeyParamSize);
        // Tries every target against every source row: with targets A and B and source rows in
        // products 0 and 2, at most four rows are inserted; if B already holds a product 2 row,
        // that pair goes to skipped.stored and three are inserted.
        for (const QString& target : targetKeys) {
            for (const ReviewLine& row : source) {
                // The stored check comes first, so a target with both a stored and an unsaved row
                // in a product appears only in skipped.stored.
                if (held[row.product].contains(target)) {
                    skipped.stored << rowName(target, row.product);
                    continue;
                }
                if (unsaved(row.product, target)) {
                    skipped.unsaved << rowName(target, row.product);
                    continue;
                }
                // The single query is closed and given the current product's SQL before each
                // insert, with the target bound to the key parameter, because consecutive rows can
                // belong to different products' tables.
                query.close();
                query.setSql(qmad::rights::rightsQueryLines(row.product));
                query.setParam(QString::fromLatin1(qmad::rights::kKeyParam), target);
                query.open();
                query.insert();
                query.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(target);
                query.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(row.userType);
                // Flag columns missing from this product's query are skipped, and a null flag
                // clears the field instead of writing an empty string.
                for (int i = 0; i < kFlagCount; ++i) {
                    const int field = query.fieldIndex(QString::fromLatin1(kFlagColumns[i]));
                    if (field < 0)
                        continue;
                    if (row.flags[i].isNull())
                        query.field(field).clear();
                    else
                        query.field(field).setAsString(row.flags[i]);
                }
                // The work is only collected here; it is recorded after the savepoint block
                // returns, so a failure on a later row drops it along with the rolled-back rows.
                const qmad::db::PendingWork work =
                    query.pendingChange(qmad::rights::copiedText(row.product, target));
                query.post();
                copied << work;
            }
        }
        query.close();
    });
    for (const qmad::db::PendingWork& work : copied)
        connection.recordPending(work);
    return skipped;
}

}  // namespace qmad::review
