#pragma once

#include <QList>
#include <QString>
#include <array>

#include "PendingWork.h"

namespace qmad::db {
class DbConnection;
class DbQuery;
}  // namespace qmad::db

namespace qmad::rights {

// What the rights area does to the database, without any widget: looking an account's
// row up, granting, revoking, Save and Cancel. Every database failure throws DbError
// (the caller shows it); nothing here shows a message.
//
// Transactions follow the connection: a write made while no transaction is open is final
// at once; Save and Cancel both end by beginning a new transaction. Every write made in the
// open transaction is recorded on the connection as pending work (DbConnection::recordPending)
// until the transaction ends.
class RightsEditor {
public:
    // The four switch queries, in the order Save and Cancel treat them.
    using SwitchQueries = std::array<db::DbQuery*, 4>;

    RightsEditor(db::DbConnection& connection, db::DbQuery& rightsQuery,
                 const SwitchQueries& switchQueries);

    // Reads the account's row in the current product's table (close, set key, open).
    void lookUp(const QString& accountKey);
    // No account selected: the rights query is closed and its key goes back to NULL.
    void forgetAccount();
    // Points the rights query at another product's table and re-reads the same key.
    void chooseProduct(int productIndex);
    // Re-reads the shown account's row; a closed query stays closed.
    void reread();

    // True when the rights query shows a stored row: open, not inserting, one row.
    bool showsStoredRow() const;

    // Starts a new pending row holding only the key.
    void grant(const QString& accountKey);
    // Drops a pending new row; otherwise deletes the stored row at once and re-reads
    // (an empty result). Does nothing when there is no row.
    void revoke();

    enum class SaveResult { Saved, UserTypeMissing };
    // Writes the pending rights row (refused without a user type: then nothing at all is
    // written and the transaction is left as it is), then the pending switches, commits
    // an open transaction and begins a new one. A failed write throws and leaves its row
    // pending.
    SaveResult save();
    // Drops the pending switches and rights row, rolls back an open transaction and
    // begins a new one.
    void cancel();

    // The changes held in memory and not yet written: the pending rights row, then the
    // pending switches in Save's order.
    QList<db::PendingWork> unwrittenChanges();
    // Drops every change held in memory and reads the switches and the rights row again
    // (a closed rights query stays closed).
    void showDatabaseState();

private:
    db::PendingWork switchChange(int index);

    db::DbConnection& connection_;
    db::DbQuery& rights_;
    SwitchQueries switches_;
};

}  // namespace qmad::rights
