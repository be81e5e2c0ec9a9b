/*
 * Turns the history rows that a HistoryPager yields into a table of HistoryModel headers and
 * cells, then hands it to the shared CSV or PDF table writers. Both exporters read the whole table
 * before anything is written; a DbError while reading returns false with its text, so no writer is
 * called.
 */
#include "HistoryExport.h"

#include <QDateTime>

#include "DbError.h"
#include "HistoryModel.h"
#include "TableExport.h"

namespace qmad::history {

namespace {

constexpr int kPage = 2000;

// The filtered rows as the window shows them, the headers first, read a page at a time.
QVector<QStringList> shownTable(HistoryPager& pager) {
    QVector<QStringList> table{HistoryModel::headers()};
    // Reading stops at the first page shorter than kPage; e.g. 4000 rows are read as full pages at
    // offsets 0 and 2000, then an empty page at 4000 ends the loop.
    for (int offset = 0;; offset += kPage) {
        const QVector<HistoryRow> rows = pager.page(offset, kPage);
        for (const HistoryRow& row : rows)
            table << HistoryModel::cells(row);
        if (rows.size() < kPage)
            return table;
    }
}

}  // namespace

bool writeHistoryCsv(const QString& path, HistoryPager& pager, QChar separator, QString& error) {
    QVector<QStringList> table;
    try {
        table = shownTable(pager);
    } catch (const db::DbError& e) {
        error = e.text();
        return false;
    }
    return exporting::writeTableCsv(path, table, separator, error);
}

bool writeHistoryPdf(const QString& path, HistoryPager& pager, const HistoryReportHeading& heading,
                     QString& error) {
    exporting::PdfReport report;
    report.title = QStringLiteral("Ändringshistorik");
    // The date fact is the local time of the export, not of the rows.
    report.facts = {
        {QStringLiteral("Datum"),
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {QStringLiteral("Server"), heading.server},
        {QStringLiteral("Databas"), heading.database},
        {QStringLiteral("Urval"), heading.filter},
    };
    try {
        report.table = shownTable(pager);
    } catch (const db::DbError& e) {
        error = e.text();
        return false;
    }
    return exporting::writeTablePdf(path, report, error);
}

}  // namespace qmad::history
