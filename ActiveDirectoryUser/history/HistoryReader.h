#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include "HistoryChain.h"

namespace qmad::db {
class DbConnection;
class DbQuery;
}  // namespace qmad::db

namespace qmad::history {

// Which history rows to read. Empty texts and invalid dates filter nothing; the texts
// compare as the database's collation does (letter case ignored).
struct HistoryFilter {
    QString account;  // the row key (an account key for the rights tables)
    QString table;    // a product's rights table, or another recorded table
    QString person;   // the domain account that made the change
    QDate from;       // first day (UTC) shown
    QDate to;         // last day (UTC) shown
};

// Reads the history a page at a time, ordered by one column (newest first by default), so
// that no more than a page is held at once.
class HistoryPager {
public:
    HistoryPager(db::DbConnection& connection, const HistoryFilter& filter, int sortColumn = ColId,
                 bool descending = true);

    // Up to `count` rows from position `offset` of the ordered result.
    QVector<HistoryRow> page(int offset, int count);
    // How many rows the filter gives.
    int count();

    // The statement of a page (parameters :account, :tablename, :person, :fromday, :today as
    // the filter uses them).
    QStringList pageStatement(int offset, int count) const;

private:
    QStringList whereLines() const;
    void bind(db::DbQuery& query) const;

    db::DbConnection& connection_;
    HistoryFilter filter_;
    int sortColumn_;
    bool descending_;
};

// The whole chain walked in HISTORYID order, a page at a time.
struct VerifyResult {
    ChainVerifier::Break brokenAt = ChainVerifier::Break::None;
    QString breakText;
    qint64 rowCount = 0;
    QString headHash;
    bool expectedHeadFound = true;  // only meaningful when a head was given
};
VerifyResult verifyHistory(db::DbConnection& connection, const QString& expectedHead = {});

}  // namespace qmad::history
