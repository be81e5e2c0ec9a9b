#include "RightsChanges.h"

#include <QHash>

#include "DbConnection.h"
#include "DbQuery.h"
#include "ProductTables.h"
#include "RightsKeySet.h"

namespace qmad::review {

namespace {

void ensureTransaction(qmad::db::DbConnection& connection) {
    if (!connection.inTransaction())
        connection.beginTrans();
}

}  // namespace

// Each row is read and deleted through a data set, as the main window revokes, so that the
// connection's change history sees the row it deletes.
void revokeLines(qmad::db::DbConnection& connection, const QVector<ReviewLine>& lines) {
    ensureTransaction(connection);
    qmad::db::DbQuery query(&connection, QStringLiteral("QREVIEWREVOKE"));
    const QString keyParam = QString::fromLatin1(qmad::rights::kKeyParam);
    query.declareParam(keyParam, qmad::db::ParamType::String, qmad::rights::kKeyParamSize);
    for (const ReviewLine& line : lines) {
        query.close();
        query.setSql(qmad::rights::rightsQueryLines(line.product));
        query.setParam(keyParam, line.key);
        query.open();
        if (!query.isEmpty())
            query.deleteRecord();
    }
    query.close();
}

QStringList copyRights(qmad::db::DbConnection& connection, const QVector<ReviewLine>& source,
                       const QStringList& targetKeys) {
    ensureTransaction(connection);
    QStringList skipped;
    // The keys each table holds, compared as the key column's collation does (case and
    // trailing blanks ignored), so a differently spelled key counts as the same account.
    QHash<int, qmad::directory::RightsKeySet> held;
    for (const ReviewLine& row : source)
        if (!held.contains(row.product))
            held.insert(row.product, qmad::directory::RightsKeySet::read(
                                         connection, qmad::rights::rightsQueryLines(row.product)));
    qmad::db::DbQuery query(&connection, QStringLiteral("QREVIEWCOPY"));
    query.declareParam(QString::fromLatin1(qmad::rights::kKeyParam), qmad::db::ParamType::String,
                       qmad::rights::kKeyParamSize);
    for (const QString& target : targetKeys) {
        for (const ReviewLine& row : source) {
            if (held[row.product].contains(target)) {
                skipped << QStringLiteral("%1 (%2)").arg(target,
                                                         qmad::rights::productName(row.product));
                continue;
            }
            query.close();
            query.setSql(qmad::rights::rightsQueryLines(row.product));
            query.setParam(QString::fromLatin1(qmad::rights::kKeyParam), target);
            query.open();
            query.insert();
            query.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(target);
            query.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(row.userType);
            for (int i = 0; i < kFlagCount; ++i) {
                const int field = query.fieldIndex(QString::fromLatin1(kFlagColumns[i]));
                if (field < 0)
                    continue;
                if (row.flags[i].isNull())
                    query.field(field).clear();
                else
                    query.field(field).setAsString(row.flags[i]);
            }
            query.post();
        }
    }
    query.close();
    return skipped;
}

}  // namespace qmad::review
