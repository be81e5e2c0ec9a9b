// Moving through the rows a query has read.
#include "DbQuery.h"

#include "DbError.h"

namespace qmad::db {

// ---- navigation ---------------------------------------------------------------------

int DbQuery::recordCount() const {
    // An inactive query reports no rows, whatever rows_ may still hold from an earlier open.
    return state_ == DataSetState::Inactive ? 0 : int(rows_.size());
}

// An inactive query counts as being at both ends at once, so a read loop over it ends at once.
bool DbQuery::eof() const {
    return state_ == DataSetState::Inactive || eof_;
}
bool DbQuery::bof() const {
    return state_ == DataSetState::Inactive || bof_;
}

// Every move goes through here: a pending row with at least one changed field is posted and one
// with none is cancelled, so no move leaves an edit open; a failing post throws and the move does
// not happen.
void DbQuery::checkBrowseMode() {
    if (isPending()) {
        if (modified_.contains(true)) {
            post();
        } else {
            cancel();
        }
    }
}

void DbQuery::first() {
    checkActive();
    checkBrowseMode();
    // On an empty result current_ becomes -1 and both bof_ and eof_ are set.
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    emit recordChanged();
}

void DbQuery::last() {
    checkActive();
    checkBrowseMode();
    current_ = int(rows_.size()) - 1;
    bof_ = rows_.isEmpty();
    eof_ = true;
    emit recordChanged();
}

void DbQuery::next() {
    checkActive();
    checkBrowseMode();
    // At the last row (3 rows, current_ 2: 3 < 3 fails) the position stays, only eof_ is set, and
    // no recordChanged is emitted.
    if (current_ + 1 < rows_.size()) {
        ++current_;
        bof_ = false;
        eof_ = false;
        emit recordChanged();
    } else {
        eof_ = true;
    }
}

void DbQuery::prior() {
    checkActive();
    checkBrowseMode();
    if (current_ > 0) {
        --current_;
        bof_ = false;
        eof_ = false;
        emit recordChanged();
    } else {
        bof_ = true;
    }
}

bool DbQuery::locate(const QString& fieldName, const QString& value) {
    checkActive();
    checkBrowseMode();
    const int index = fieldIndex(fieldName);
    if (index < 0) {
        throw DbError(QStringLiteral("%1: field '%2' not found.").arg(objectName(), fieldName));
    }
    // Null values never match; others are compared as text, ignoring case. Without a match the
    // position and flags stay as they were.
    for (int row = 0; row < rows_.size(); ++row) {
        const QVariant& v = rows_[row][index];
        if (!v.isNull() && v.toString().compare(value, Qt::CaseInsensitive) == 0) {
            current_ = row;
            bof_ = eof_ = false;
            emit recordChanged();
            return true;
        }
    }
    return false;
}

}  // namespace qmad::db
