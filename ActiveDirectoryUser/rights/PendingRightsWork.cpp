/*
 * Names rights changes for the user and wraps them as pending work on the connection. The texts
 * take the form "key (product caption): change". revokedWork pairs its text with an action that
 * deletes the row again, while rightsRowWork lets the query build the entry from its pending row.
 * deleteRightsRow finds the row through the product's rights query and deletes it there.
 */
#include "PendingRightsWork.h"

#include "DbConnection.h"
#include "DbQuery.h"
#include "ProductTables.h"

namespace qmad::rights {

namespace {

const QString kKeyColumn = QStringLiteral("ADUSERORGROUPNAME");

// For product 0 and key CLINIC\dave with "kopierad rättighet" this gives "CLINIC\dave (Morvik):
// kopierad rättighet", as the review test expects. An index out of range gives an empty caption.
QString rowText(int product, const QString& key, const char* change) {
    return QStringLiteral("%1 (%2): %3").arg(key, productName(product), QString::fromUtf8(change));
}

}  // namespace

QString grantedText(int product, const QString& key) {
    return rowText(product, key, "ny rättighet");
}
QString changedText(int product, const QString& key) {
    return rowText(product, key, "ändrade rättigheter");
}
QString revokedText(int product, const QString& key) {
    return rowText(product, key, "borttagen rättighet");
}
QString copiedText(int product, const QString& key) {
    return rowText(product, key, "kopierad rättighet");
}

QString switchChangedText(int switchIndex, const QVariant& counter) {
    static const char* const captions[] = {"Activate ActiveDirectory", "Use SingleSignOn",
                                           "Använd Domän vid inloggning",
                                           "DNS-namnet på domänen som standard"};
    // Indexes 0 to 3 pick their caption; any other index falls back to a generic one.
    const QString caption = switchIndex >= 0 && switchIndex < 4
                                ? QString::fromUtf8(captions[switchIndex])
                                : QStringLiteral("Inställning");
    // A counter of "1" reads "på", "0" reads "av", and any other value is shown as it is. So index
    // 1 at "1" gives: Inställningen "Use SingleSignOn": på.
    const QString value = counter.toString() == QLatin1String("1")   ? QStringLiteral("på")
                          : counter.toString() == QLatin1String("0") ? QStringLiteral("av")
                                                                     : counter.toString();
    return QStringLiteral("Inställningen \"%1\": %2").arg(caption, value);
}

// Read and deleted through a data set, as the main window revokes, so that the connection's
// change history sees the row it deletes.
void deleteRightsRow(db::DbConnection& connection, int product, const QString& key) {
    db::DbQuery query(&connection, QStringLiteral("QREVOKE"));
    const QString keyParam = QString::fromLatin1(kKeyParam);
    query.declareParam(keyParam, db::ParamType::String, kKeyParamSize);
    query.setSql(rightsQueryLines(product));
    query.setParam(keyParam, key);
    query.open();
    // An account without a row leaves the query empty, and nothing is deleted.
    if (!query.isEmpty()) {
        query.deleteRecord();
    }
}

db::PendingWork revokedWork(int product, const QString& key) {
    // The lambda captures product and key by value, so the action can run after the caller's
    // strings are gone.
    return {revokedText(product, key), [product, key](db::DbConnection& connection) {
                deleteRightsRow(connection, product, key);
            }};
}

db::PendingWork rightsRowWork(db::DbQuery& query) {
    // Must run before post. It reads the query's state to tell a new row from a changed one, and
    // it takes the product from the query's statement, where an unknown statement gives -1 and an
    // empty caption.
    const int product = productOfQuery(query);
    const QString key = query.fieldByName(kKeyColumn).asString();
    const bool isNew = query.state() == db::DataSetState::Insert;
    return query.pendingChange(isNew ? grantedText(product, key) : changedText(product, key));
}

}  // namespace qmad::rights
