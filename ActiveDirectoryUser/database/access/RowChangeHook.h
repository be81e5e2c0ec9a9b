#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace qmad::db {

class DbConnection;

// A row a data set is about to write, as the data set knows it: the column names, the row
// before the write (empty for an insert) and the row after it (empty for a delete).
struct RowWrite {
    QString table;
    QStringList names;
    QVector<QVariant> before;
    QVector<QVariant> after;
};

// Watches the rows the connection's data sets write (post and delete). A hook decides for
// each write whether it is recorded and then runs the write itself, so that the write and
// whatever the hook adds to the database happen together or not at all. Failures throw
// DbError; the data set then keeps its pending row.
class RowChangeHook {
public:
    virtual ~RowChangeHook() = default;
    virtual void runWrite(DbConnection& connection, const RowWrite& row,
                          const std::function<void()>& write) = 0;
};

}  // namespace qmad::db
