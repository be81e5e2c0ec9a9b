/*
 * Reads the history table: HistoryPager builds one SELECT from the filter, the sort column and the
 * direction, and binds the parameters for exactly the conditions it added, both for a page and for
 * the count. verifyHistory walks the whole table in HISTORYID order, kVerifyPage rows per query,
 * feeding each row to a ChainVerifier. It stops at the first break or at a short page. Rows are
 * put into kColumns order by column name, whatever order the result has.
 */
#include "HistoryReader.h"

#include "DbConnection.h"
#include "DbQuery.h"
#include "HistorySchema.h"

namespace qmad::history {

namespace {

constexpr int kVerifyPage = 5000;

QString columnList() {
    return schema::kColumns.join(QStringLiteral(", "));
}

QString isoDay(const QDate& day) {
    return day.toString(Qt::ISODate);
}

QVector<HistoryRow> readRows(db::DbQuery& query) {
    QVector<HistoryRow> rows;
    // Looks up each column by name once, so values land in kColumns order for the HistoryColumn
    // positions and the hash.
    rows.reserve(query.recordCount());
    QVector<int> positions;
    for (const QString& column : schema::kColumns)
        positions << query.fieldIndex(column);
    for (query.first(); !query.eof(); query.next()) {
        HistoryRow row;
        row.values.reserve(positions.size());
        for (int position : positions)
            row.values << query.value(position);
        rows << row;
    }
    return rows;
}

}  // namespace

// A sort column outside the columns falls back to HISTORYID.
HistoryPager::HistoryPager(db::DbConnection& connection, const HistoryFilter& filter,
                           int sortColumn, bool descending)
    : connection_(connection),
      filter_(filter),
      sortColumn_(sortColumn >= 0 && sortColumn < ColumnCount ? sortColumn : int(ColId)),
      descending_(descending) {}

// Each condition added here has a matching parameter in bind(). The two must test the same filter
// fields, or a marker would be left unbound or a parameter would have no marker.
QStringList HistoryPager::whereLines() const {
    QStringList conditions;
    if (!filter_.account.isEmpty())
        conditions << QStringLiteral("ROWKEY = :account");
    if (!filter_.table.isEmpty())
        conditions << QStringLiteral("TABLENAME = :tablename");
    if (!filter_.person.isEmpty())
        conditions << QStringLiteral("DOMAINACCOUNT = :person");
    if (filter_.from.isValid())
        conditions << QStringLiteral("CHANGEDAT >= :fromday");
    // Together with the day after, bound in bind(), this keeps the whole last day: a filter ending
    // on day D compares against the text of D+1.
    if (filter_.to.isValid())
        conditions << QStringLiteral("CHANGEDAT < :today");
    if (conditions.isEmpty())
        return {};
    return {QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "))};
}

void HistoryPager::bind(db::DbQuery& query) const {
    if (!filter_.account.isEmpty())
        query.setParam(QStringLiteral("account"), filter_.account);
    if (!filter_.table.isEmpty())
        query.setParam(QStringLiteral("tablename"), filter_.table);
    if (!filter_.person.isEmpty())
        query.setParam(QStringLiteral("person"), filter_.person);
    if (filter_.from.isValid())
        query.setParam(QStringLiteral("fromday"), isoDay(filter_.from));
    if (filter_.to.isValid())
        query.setParam(QStringLiteral("today"), isoDay(filter_.to.addDays(1)));
}

QStringList HistoryPager::pageStatement(int offset, int count) const {
    // The statement always ends with ORDER BY then OFFSET/FETCH, which gives the paging.
    const QString direction = descending_ ? QStringLiteral(" DESC") : QString();
    QStringList lines{QStringLiteral("SELECT ") + columnList(),
                      QStringLiteral("FROM QMADCHANGEHISTORY")};
    lines << whereLines();
    QString order = QStringLiteral("ORDER BY ") + schema::kColumns[sortColumn_] + direction;
    // Ties in the sort column are ordered by HISTORYID in the same direction, so rows keep fixed
    // places from page to page.
    if (sortColumn_ != ColId)
        order += QStringLiteral(", HISTORYID") + direction;
    lines << order;
    lines << QStringLiteral("OFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(offset).arg(count);
    return lines;
}

QVector<HistoryRow> HistoryPager::page(int offset, int count) {
    db::DbQuery query(&connection_, QStringLiteral("QCHANGEHISTORYPAGE"));
    // A negative offset reads from the start, and a count below 1 still asks for one row.
    query.setSql(pageStatement(qMax(0, offset), qMax(1, count)));
    bind(query);
    query.open();
    return readRows(query);
}

int HistoryPager::count() {
    db::DbQuery query(&connection_, QStringLiteral("QCHANGEHISTORYCOUNT"));
    // Uses the same WHERE as the pages, so rowCount matches what paging can reach.
    QStringList lines{QStringLiteral("SELECT count(*) AS RESULT FROM QMADCHANGEHISTORY")};
    lines << whereLines();
    query.setSql(lines);
    bind(query);
    query.open();
    return query.fieldByName(QStringLiteral("RESULT")).asInteger();
}

// An empty expectedHead asks nothing, and expectedHeadFound is then true.
VerifyResult verifyHistory(db::DbConnection& connection, const QString& expectedHead) {
    ChainVerifier verifier;
    if (!expectedHead.isEmpty())
        verifier.expectHash(expectedHead);
    db::DbQuery query(&connection, QStringLiteral("QCHANGEHISTORYVERIFY"));
    query.setSql({QStringLiteral("SELECT ") + columnList(),
                  QStringLiteral("FROM QMADCHANGEHISTORY"),
                  QStringLiteral("WHERE HISTORYID > :after"), QStringLiteral("ORDER BY HISTORYID"),
                  QStringLiteral("OFFSET 0 ROWS FETCH NEXT %1 ROWS ONLY").arg(kVerifyPage)});
    query.declareParam(QStringLiteral("after"), db::ParamType::Integer);
    // The first page asks for ids above this value, near the bottom of the int range of HISTORYID.
    // Each later page starts after the last row the verifier accepted.
    qint64 after = -2147483647;
    bool more = true;
    while (more && verifier.firstBreak() == ChainVerifier::Break::None) {
        query.setParam(QStringLiteral("after"), after);
        query.open();
        const QVector<HistoryRow> rows = readRows(query);
        // The query is closed after each page so it can be opened again with the next value of
        // :after.
        query.close();
        for (const HistoryRow& row : rows) {
            // On a break the rest of the page is skipped, and the loop condition ends the walk.
            if (!verifier.add(row))
                break;
            after = row.id();
        }
        // Only a full page can have rows after it. A full last page costs one more query that
        // returns nothing.
        more = rows.size() == kVerifyPage;
    }
    VerifyResult result;
    result.brokenAt = verifier.firstBreak();
    result.breakText = verifier.breakText();
    result.rowCount = verifier.rowCount();
    result.headHash = verifier.headHash();
    // A head equal to the genesis hash is found even in an empty table, since it stands for the
    // history before any row.
    result.expectedHeadFound = expectedHead.isEmpty() || verifier.sawExpectedHash() ||
                               (expectedHead.trimmed().toLower() == genesisHash());
    return result;
}

}  // namespace qmad::history
