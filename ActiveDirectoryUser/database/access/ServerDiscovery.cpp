/*
 * Clears the list and reports success without any network query, ignoring both other arguments.
 */
#include "ServerDiscovery.h"

namespace qmad::db {

bool ListSQLServers(QStringList& list, const QString& domain, int serverType) {
    Q_UNUSED(domain);
    Q_UNUSED(serverType);
    list.clear();
    return true;
}

}  // namespace qmad::db
