#include "RightsChanges.h"

#include "DbConnection.h"
#include "DbQuery.h"
#include "ProductTables.h"

namespace qmad::review {

namespace {

const QString kKey = QStringLiteral("key");

void ensureTransaction(qmad::db::DbConnection& connection) {
    if (!connection.inTransaction())
        connection.beginTrans();
}

}  // namespace

void revokeLines(qmad::db::DbConnection& connection, const QVector<ReviewLine>& lines) {
    ensureTransaction(connection);
    qmad::db::DbQuery query(&connection, QStringLiteral("QREVIEWREVOKE"));
    query.declareParam(kKey, qmad::db::ParamType::String, qmad::rights::kKeyParamSize);
    for (const ReviewLine& line : lines) {
        query.setSql({QStringLiteral("DELETE FROM ") + qmad::rights::rightsTableOf(line.product),
                      QStringLiteral("WHERE ADUSERORGROUPNAME = :key")});
        query.setParam(kKey, line.key);
        query.execSQL();
    }
}

QStringList copyRights(qmad::db::DbConnection& connection, const QVector<ReviewLine>& source,
                       const QStringList& targetKeys) {
    ensureTransaction(connection);
    QStringList skipped;
    qmad::db::DbQuery query(&connection, QStringLiteral("QREVIEWCOPY"));
    query.declareParam(QString::fromLatin1(qmad::rights::kKeyParam), qmad::db::ParamType::String,
                       qmad::rights::kKeyParamSize);
    for (const QString& target : targetKeys) {
        for (const ReviewLine& row : source) {
            query.close();
            query.setSql(qmad::rights::rightsQueryLines(row.product));
            query.setParam(QString::fromLatin1(qmad::rights::kKeyParam), target);
            query.open();
            if (!query.isEmpty()) {
                skipped << QStringLiteral("%1 (%2)").arg(target,
                                                         qmad::rights::productName(row.product));
                continue;
            }
            query.insert();
            query.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(target);
            query.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(row.userType);
            for (int i = 0; i < kFlagCount; ++i) {
                const int field = query.fieldIndex(QString::fromLatin1(kFlagColumns[i]));
                if (field < 0)
                    continue;
                query.setValue(field, row.flags[i].isNull() ? QVariant() : QVariant(row.flags[i]));
            }
            query.post();
        }
    }
    query.close();
    return skipped;
}

}  // namespace qmad::review
