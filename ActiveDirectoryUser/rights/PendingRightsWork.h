#pragma once

#include <QString>
#include <QVariant>

#include "PendingWork.h"

namespace qmad::db {
class DbConnection;
class DbQuery;
}  // namespace qmad::db

namespace qmad::rights {

// How the rights changes waiting in the open transaction are named to the user: the
// account key and the product, or the switch.
QString grantedText(int product, const QString& key);
QString changedText(int product, const QString& key);
QString revokedText(int product, const QString& key);
QString copiedText(int product, const QString& key);
// switchIndex in Save's order: ACTIVATED, USESINGLESIGNON, USEDOMAIN, USEDNSDOMAINNAME.
QString switchChangedText(int switchIndex, const QVariant& counter);

// Deletes the account's row of a product's rights table (none is no error).
void deleteRightsRow(db::DbConnection& connection, int product, const QString& key);
// A deleted row as pending work: made again by deleting the same key.
db::PendingWork revokedWork(int product, const QString& key);
// The pending row of the rights query (new or changed) as pending work.
db::PendingWork rightsRowWork(db::DbQuery& query);

}  // namespace qmad::rights
