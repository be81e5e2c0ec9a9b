#pragma once

#include <QString>

namespace qmad::db {
class DbConnection;
}

namespace qmad::testsupport {

// Grants `key` in the first product's rights table through a data set of `connection`, as the
// rights area posts a new row (so a change history attached to the connection records it).
void postGrant(db::DbConnection& connection, const QString& key, const QString& userType,
               const QString& writeAccess);

}  // namespace qmad::testsupport
