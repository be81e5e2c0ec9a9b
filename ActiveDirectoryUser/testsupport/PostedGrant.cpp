/*
 * Inserts one rights row through a DbQuery on the caller's connection, the same way the tool posts
 * its own rows. The sign right is always "F".
 */
#include "PostedGrant.h"

#include "DbQuery.h"

namespace qmad::testsupport {

void postGrant(db::DbConnection& connection, const QString& key, const QString& userType,
               const QString& writeAccess) {
    db::DbQuery rights(&connection, QStringLiteral("QRIGHTS"));
    // The always-false WHERE fetches the table's columns but no rows, which is enough for
    // insert().
    rights.setSql({QStringLiteral("SELECT * FROM QUILLMORADACCESS WHERE 1 = 0")});
    rights.open();
    rights.insert();
    rights.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(key);
    rights.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(userType);
    rights.fieldByName(QStringLiteral("QMWRITEACCESS")).setAsString(writeAccess);
    rights.fieldByName(QStringLiteral("QMSIGNRIGHTS")).setAsString(QStringLiteral("F"));
    rights.post();
}

}  // namespace qmad::testsupport
