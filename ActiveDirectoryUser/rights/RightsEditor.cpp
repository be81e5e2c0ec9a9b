/*
 * Edits one account's row in one product's rights table through a shared rights query, together
 * with a set of switch queries, inside the connection's open transaction. lookUp and chooseProduct
 * reopen the query with a new key or table, and grant and revoke change the row. save posts the
 * row and the switches, records each as pending work, then commits and begins a new transaction.
 * cancel discards them and rolls back. Each change is recorded on the connection right after it is
 * written, so the pending list follows the transaction.
 */
#include "RightsEditor.h"

#include "DbConnection.h"
#include "DbQuery.h"
#include "PendingRightsWork.h"
#include "ProductTables.h"

namespace qmad::rights {

namespace {

const QString kKeyColumn = QStringLiteral("ADUSERORGROUPNAME");
const QString kUserTypeColumn = QStringLiteral("QMUSERTYPE");
// Both are NOT NULL in every rights table; a right never set is saved as "F".
const QString kDefaultedColumns[] = {QStringLiteral("QMSIGNRIGHTS"),
                                     QStringLiteral("QMWRITEACCESS")};

QString keyParam() {
    return QString::fromLatin1(kKeyParam);
}

}  // namespace

RightsEditor::RightsEditor(db::DbConnection& connection, db::DbQuery& rightsQuery,
                           const SwitchQueries& switchQueries)
    : connection_(connection), rights_(rightsQuery), switches_(switchQueries) {}

void RightsEditor::lookUp(const QString& accountKey) {
    rights_.close();
    // Closing first and reopening after the new key is set makes the query read that key's row.
    rights_.setParam(keyParam(), accountKey);
    rights_.open();
}

void RightsEditor::forgetAccount() {
    rights_.close();
    rights_.setParam(keyParam(), QVariant());
}

void RightsEditor::chooseProduct(int productIndex) {
    rights_.close();
    rights_.setSql(rightsQueryLines(productIndex));
    rights_.open();
}

void RightsEditor::reread() {
    // A query that was never opened, or that forgetAccount closed, stays closed.
    if (!rights_.isActive()) {
        return;
    }
    rights_.close();
    rights_.open();
}

bool RightsEditor::showsStoredRow() const {
    // True only when the query is open, not inserting, and holds exactly one row, which is the
    // account's stored row.
    return rights_.isActive() && rights_.state() != db::DataSetState::Insert &&
           rights_.recordCount() == 1;
}

void RightsEditor::grant(const QString& accountKey) {
    // Only the key column is filled here. The user type and the rights are left to the form, and
    // save refuses a row that has no user type.
    rights_.insert();
    rights_.fieldByName(kKeyColumn).setAsString(accountKey);
}

void RightsEditor::revoke() {
    if (rights_.state() == db::DataSetState::Insert) {
        // Nothing of a grant not yet saved is in the database: just drop it.
        rights_.cancel();
        return;
    }
    if (!showsStoredRow()) {
        return;
    }
    if (rights_.state() == db::DataSetState::Edit) {
        rights_.cancel();  // the row goes as read, whatever was changed in memory
    }
    // The key is read before the delete, while the row is still the current one.
    const QString key = rights_.fieldByName(kKeyColumn).asString();
    rights_.deleteRecord();
    // The product comes from the query's statement, so the pending entry names the table the row
    // was just deleted from.
    connection_.recordPending(revokedWork(productOfQuery(rights_), key));
    // Reopening shows the key without a row, so a second revoke finds nothing to delete.
    rights_.close();
    rights_.open();
}

RightsEditor::SaveResult RightsEditor::save() {
    if (rights_.isPending()) {
        if (rights_.fieldByName(kUserTypeColumn).asString().isEmpty()) {
            return SaveResult::UserTypeMissing;
        }
        for (const QString& column : kDefaultedColumns) {
            db::Field field = rights_.fieldByName(column);
            if (field.isNull()) {
                field.setAsString(QStringLiteral("F"));
            }
        }
        // Built before post, while the query still reports Insert or Edit and so picks the granted
        // or the changed text.
        const db::PendingWork row = rightsRowWork(rights_);
        rights_.post();
        connection_.recordPending(row);
        rights_.close();
        rights_.open();
    }
    for (std::size_t i = 0; i < switches_.size(); ++i) {
        db::DbQuery* query = switches_[i];
        if (query && query->isPending()) {
            // Built before post for the same reason, while the query still holds its pending
            // change.
            const db::PendingWork change = switchChange(int(i));
            query->post();
            connection_.recordPending(change);
        }
    }
    // All written changes become permanent together, and a new transaction opens for the next
    // edits.
    connection_.commitAndBegin();
    return SaveResult::Saved;
}

void RightsEditor::cancel() {
    for (db::DbQuery* query : switches_) {
        if (query && query->isPending()) {
            query->cancel();
        }
    }
    if (rights_.isPending()) {
        rights_.cancel();
    }
    // A transaction that has already ended is not rolled back. A new one is begun either way, so
    // the editor always keeps working inside a transaction.
    if (connection_.inTransaction()) {
        connection_.rollbackTrans();
    }
    connection_.beginTrans();
}

db::PendingWork RightsEditor::switchChange(int index) {
    db::DbQuery& query = *switches_[std::size_t(index)];
    return query.pendingChange(
        switchChangedText(index, query.fieldByName(QStringLiteral("COUNTER")).value()));
}

// Only reads: it names the pending rights row and switches as save would, and posts nothing.
QList<db::PendingWork> RightsEditor::unwrittenChanges() {
    QList<db::PendingWork> changes;
    if (rights_.isActive() && rights_.isPending()) {
        changes << rightsRowWork(rights_);
    }
    for (std::size_t i = 0; i < switches_.size(); ++i) {
        if (switches_[i] && switches_[i]->isPending()) {
            changes << switchChange(int(i));
        }
    }
    return changes;
}

// Reopens each open switch query and then the rights query, so that all of them show what the
// database holds now.
void RightsEditor::showDatabaseState() {
    for (db::DbQuery* query : switches_) {
        if (query && query->isActive()) {
            query->close();
            query->open();
        }
    }
    reread();
}

}  // namespace qmad::rights
