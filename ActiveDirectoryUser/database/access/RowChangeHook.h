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

// A whole row as the database holds it, every column of its table by name; no values when
// the write did not read its row back.
struct StoredRow {
    QStringList names;
    QVector<QVariant> values;
};

// Watches the rows the connection's data sets write (post and delete). A hook decides for
// each write whether it is recorded and then runs the write itself. Failures throw
// DbError; the data set then keeps its pending row.
//
// What a hook adds for the writes of a transaction it may write at once or keep until the
// transaction commits: the connection tells it before every commit (a throw there fails the
// commit and leaves the transaction open) and when a savepoint is set or rolled back to, so
// that what it keeps follows the writes that the transaction keeps.
class RowChangeHook {
public:
    virtual ~RowChangeHook() = default;
    // `write` answers the row as it read it back after writing, when it did (an insert).
    virtual void runWrite(DbConnection& connection, const RowWrite& row,
                          const std::function<StoredRow()>& write) = 0;
    virtual void beforeCommit(DbConnection& /*connection*/) {}
    virtual void savepointSet(DbConnection& /*connection*/, const QString& /*name*/) {}
    virtual void savepointRolledBack(DbConnection& /*connection*/, const QString& /*name*/) {}
};

}  // namespace qmad::db
