// qmad-review --history and --verify-history: the change history without a window.
#include <QSaveFile>

#include "DbConnection.h"
#include "DbError.h"
#include "HistoryReader.h"
#include "HistorySchema.h"
#include "ReviewCommand.h"
#include "ReviewExport.h"

namespace {

using qmad::history::HistoryRow;

constexpr int kPage = 2000;

// Every column but the two hashes, which --verify-history answers for.
QStringList shownCells(const HistoryRow& row) {
    QStringList cells;
    for (int column = 0; column < qmad::history::ColPrevHash; ++column)
        cells << row.text(column);
    return cells;
}

int printHistory(const ReviewOptions& options, qmad::db::DbConnection& connection, QTextStream& out,
                 QTextStream& err) {
    qmad::history::HistoryFilter filter;
    filter.from = options.since;
    qmad::history::HistoryPager pager(connection, filter, qmad::history::ColId, false);
    const QChar separator = options.comma ? QLatin1Char(',') : QLatin1Char(';');
    QSaveFile csv(options.csvFile);
    if (!options.csvFile.isEmpty()) {
        if (!csv.open(QIODevice::WriteOnly)) {
            err << "qmad-review: cannot write " << options.csvFile << ": " << csv.errorString()
                << Qt::endl;
            return ExitError;
        }
        csv.write(qmad::review::kCsvByteOrderMark);
        csv.write(qmad::review::csvRows(
            {qmad::history::schema::kColumns.mid(0, qmad::history::ColPrevHash)}, separator));
    }
    out << '#' << qmad::history::schema::kColumns.mid(0, qmad::history::ColPrevHash).join(u'\t')
        << '\n';
    qint64 printed = 0;
    for (int offset = 0;; offset += kPage) {
        const QVector<HistoryRow> rows = pager.page(offset, kPage);
        QList<QStringList> cells;
        for (const HistoryRow& row : rows) {
            cells << shownCells(row);
            out << cells.last().join(u'\t') << '\n';
        }
        if (csv.isOpen())
            csv.write(qmad::review::csvRows(cells, separator));
        printed += rows.size();
        if (rows.size() < kPage)
            break;
    }
    out << "# " << printed << " changes" << Qt::endl;
    if (csv.isOpen() && !csv.commit()) {
        err << "qmad-review: cannot write " << options.csvFile << ": " << csv.errorString()
            << Qt::endl;
        return ExitError;
    }
    return ExitClean;
}

int verify(const ReviewOptions& options, qmad::db::DbConnection& connection, QTextStream& out,
           QTextStream& err) {
    const qmad::history::VerifyResult result =
        qmad::history::verifyHistory(connection, options.expectHead);
    if (result.brokenAt != qmad::history::ChainVerifier::Break::None) {
        out << "rows: " << result.rowCount << " intact before the break" << Qt::endl;
        err << "qmad-review: the change history is broken: " << result.breakText << Qt::endl;
        return ExitProblems;
    }
    out << "rows: " << result.rowCount << '\n' << "head: " << result.headHash << Qt::endl;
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
    try {
        return options.verifyHistory ? verify(options, connection, out, err)
                                     : printHistory(options, connection, out, err);
    } catch (const qmad::db::DbError& e) {
        err << "qmad-review: cannot read the change history: " << e.text() << Qt::endl;
        return ExitError;
    }
}
