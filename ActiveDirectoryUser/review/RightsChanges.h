#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "ReviewLine.h"

namespace qmad::db {
class DbConnection;
}

namespace qmad::review {

// The review's changes to the rights tables. They go into the connection's open transaction
// (one is begun when none is open), so the main window's Save commits them and its Cancel
// rolls them back, like every other change of the tool; each is recorded there as pending
// work. Each call is all or nothing: a savepoint is set before it and rolled back to when it
// fails. Database failures throw DbError.

// Deletes the rights rows of the lines (by key and product).
void revokeLines(qmad::db::DbConnection& connection, const QVector<ReviewLine>& lines);

// A rights row that the main window holds in memory, not yet written: (product, key).
using UnsavedRow = QPair<int, QString>;

// What a copy left alone, as "key (product)": targets that already had a row in a product,
// and targets with an unsaved row of that product in the main window.
struct CopySkipped {
    QStringList stored;
    QStringList unsaved;
};

// Gives each target key a copy of every row of `source` (all columns but the key). A target
// that already has a row in a product, stored or unsaved, keeps it and is named.
CopySkipped copyRights(qmad::db::DbConnection& connection, const QVector<ReviewLine>& source,
                       const QStringList& targetKeys, const QVector<UnsavedRow>& unsavedRows = {});

}  // namespace qmad::review
