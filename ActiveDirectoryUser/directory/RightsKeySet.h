#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace qmad::db {
class DbConnection;
}

namespace qmad::directory {

// The account keys of the chosen product's rights table, read once per search for the
// filter "Visa endast de som redan har rättigheter" (instead of one query per listed object).
// Keys match as the product database's key column compares them on SQL Server: case ignored
// and trailing blanks ignored.
class RightsKeySet {
public:
    // rightsQueryLines: the rights query's statement; every line up to the key condition
    // ("WHERE ...") is run as it is, so the keys come from the table the query reads.
    // Throws qmad::db::DbError when the table cannot be read.
    static RightsKeySet read(qmad::db::DbConnection& connection,
                             const QStringList& rightsQueryLines);

    bool contains(const QString& accountKey) const;
    // The keys as stored, in the table's order.
    const QStringList& keys() const { return stored_; }
    int size() const { return static_cast<int>(keys_.size()); }

    // The comparison form of a key (comparableAccountKey).
    static QString normalized(const QString& key);

private:
    QSet<QString> keys_;
    QStringList stored_;
};

}  // namespace qmad::directory
