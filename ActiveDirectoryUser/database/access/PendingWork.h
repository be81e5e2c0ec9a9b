#pragma once

#include <QString>
#include <functional>

namespace qmad::db {

class DbConnection;

// A change that waits in the connection's open transaction for its commit. `what` names it
// for the user (the account and product, or the setting). `reapply` makes the same change
// again on the connection, by key, where that is safe; it is empty where it is not, and
// such a change must be made again by hand when its transaction is lost.
struct PendingWork {
    QString what;
    std::function<void(DbConnection&)> reapply;
};

}  // namespace qmad::db
