#include "RightsEditor.h"

#include "DbConnection.h"
#include "DbQuery.h"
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
    if (!rights_.isActive()) {
        return;
    }
    rights_.close();
    rights_.open();
}

bool RightsEditor::showsStoredRow() const {
    return rights_.isActive() && rights_.state() != db::DataSetState::Insert &&
           rights_.recordCount() == 1;
}

void RightsEditor::grant(const QString& accountKey) {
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
    rights_.deleteRecord();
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
        rights_.post();
        rights_.close();
        rights_.open();
    }
    for (db::DbQuery* query : switches_) {
        if (query && query->isPending()) {
            query->post();
        }
    }
    if (connection_.inTransaction()) {
        connection_.commitTrans();
    }
    connection_.beginTrans();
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
    if (connection_.inTransaction()) {
        connection_.rollbackTrans();
    }
    connection_.beginTrans();
}

}  // namespace qmad::rights
