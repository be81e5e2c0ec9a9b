#pragma once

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
// rolls them back, like every other change of the tool. Database failures throw DbError.

// Deletes the rights rows of the lines (by key and product).
void revokeLines(qmad::db::DbConnection& connection, const QVector<ReviewLine>& lines);

// Gives each target key a copy of every row of `source` (all columns but the key). A target
// that already has a row in a product keeps it; those are returned as "key (product)".
QStringList copyRights(qmad::db::DbConnection& connection, const QVector<ReviewLine>& source,
                       const QStringList& targetKeys);

}  // namespace qmad::review
