// qmad-review --history and --verify-history: the change history without a window.
#include <unistd.h>

#include "DbConnection.h"
#include "DbError.h"
#include "HistoryReader.h"
#include "HistorySchema.h"
#include "ReportWriter.h"
#include "ReviewCommand.h"
#include "TableExport.h"

namespace {

using qmad::history::HistoryRow;

// Rows fetched per page query; a page with fewer rows than this is the last one.
constexpr int kPage = 2000;

// Every column but the two hashes, which --verify-history answers for.
QStringList shownCells(const HistoryRow& row) {
    QStringList cells;
    // Columns from ColPrevHash on are left out, so the hash columns must come after all the shown
    // ones in the column order.
    for (int column = 0; column < qmad::history::ColPrevHash; ++column)
        cells << row.text(column);
    return cells;
}

// The CSV is written whole before the report, and the report's summary only after every row
// reached the output: a count on the last line means all of it was delivered.
int printHistory(const ReviewOptions& options, qmad::db::DbConnection& connection,
                 QTextStream& err) {
    qmad::history::HistoryFilter filter;
    filter.from = options.since;
    qmad::history::HistoryPager pager(connection, filter, qmad::history::ColId, false);
    // The first row is the header, with the same column range as shownCells, so the table's size
    // minus one is the count of changes.
    QVector<QStringList> table{qmad::history::schema::kColumns.mid(0, qmad::history::ColPrevHash)};
    // Example: 4000 rows take pages at offsets 0, 2000 and 4000; the third comes back empty and
    // ends the loop, so an exact multiple of kPage costs one extra query.
    for (int offset = 0;; offset += kPage) {
        const QVector<HistoryRow> rows = pager.page(offset, kPage);
        for (const HistoryRow& row : rows)
            table << shownCells(row);
        if (rows.size() < kPage)
            break;
    }
    // A failed CSV write returns before any report row is printed.
    if (!options.csvFile.isEmpty()) {
        QString error;
        if (!qmad::exporting::writeTableCsv(options.csvFile, table,
                                            options.comma ? QLatin1Char(',') : QLatin1Char(';'),
                                            error)) {
            err << "qmad-review: cannot write " << options.csvFile << ": " << error << Qt::endl;
            return ExitError;
        }
    }
    ReportWriter report(STDOUT_FILENO);
    // After a failed row write, writeSummary fails too, since the writer's error stays set, and
    // the run ends with ExitError.
    for (const QStringList& row : std::as_const(table))
        if (!report.writeRow(row))
            break;
    if (!report.writeSummary(QStringLiteral("%1 changes").arg(table.size() - 1))) {
        err << "qmad-review: cannot write the report: " << report.error() << Qt::endl;
        return ExitError;
    }
    return ExitClean;
}

int verify(const ReviewOptions& options, qmad::db::DbConnection& connection, QTextStream& out,
           QTextStream& err) {
    const qmad::history::VerifyResult result =
        qmad::history::verifyHistory(connection, options.expectHead);
    // On a break, the count is of the rows that checked out before it, and the status is
    // ExitProblems, not ExitError.
    if (result.brokenAt != qmad::history::ChainVerifier::Break::None) {
        out << "rows: " << result.rowCount << " intact before the break" << Qt::endl;
        err << "qmad-review: the change history is broken: " << result.breakText << Qt::endl;
        return ExitProblems;
    }
    out << "rows: " << result.rowCount << '\n' << "head: " << result.headHash << Qt::endl;
    // The head that was reached is printed first, so it is on standard output even when the kept
    // head was not found.
    if (!result.expectedHeadFound) {
        err << "qmad-review: the change history no longer passes through the kept head "
            << options.expectHead.toLower() << ": rows from there on were rewritten or deleted"
            << Qt::endl;
        return ExitProblems;
    }
    return ExitClean;
}

}  // namespace

int runHistory(const ReviewOptions& options, QTextStream& out, QTextStream& err) {
    qmad::db::DbConnection connection;
    if (!openProductDatabase(options, connection, err))
        return ExitError;
    // Failures while opening are told by openProductDatabase itself; only a DbError while reading
    // or verifying lands here.
    try {
        return options.verifyHistory ? verify(options, connection, out, err)
                                     : printHistory(options, connection, err);
    } catch (const qmad::db::DbError& e) {
        err << "qmad-review: cannot read the change history: " << e.text() << Qt::endl;
        return ExitError;
    }
}
