/*
 * Writes the review as CSV or PDF. Both paths build the text table once with reviewTable and hand
 * it to the shared exporting writers. The CSV path puts an incomplete review's reason in its own
 * row above the header. The PDF path lists it among the heading facts.
 */
#include "ReviewExport.h"

#include <QDateTime>

#include "ReviewTable.h"
#include "TableExport.h"

namespace qmad::review {

namespace {

// For example, the reason "stoppad" adds the one-cell row "OFULLSTÄNDIG: stoppad" before the
// header row; an empty reason adds nothing.
QVector<QStringList> csvTable(const QVector<ReviewLine>& lines, const QString& incomplete) {
    QVector<QStringList> table = reviewTable(lines);
    if (!incomplete.isEmpty())
        table.prepend(QStringList{incompleteText(incomplete)});
    return table;
}

}  // namespace

QByteArray reviewCsv(const QVector<ReviewLine>& lines, QChar separator, const QString& incomplete) {
    return exporting::tableCsv(csvTable(lines, incomplete), separator);
}

bool writeReviewCsv(const QString& path, const QVector<ReviewLine>& lines, QChar separator,
                    QString& error, const QString& incomplete) {
    return exporting::writeTableCsv(path, csvTable(lines, incomplete), separator, error);
}

bool writeReviewPdf(const QString& path, const QVector<ReviewLine>& lines,
                    const ReportHeading& heading, QString& error) {
    exporting::PdfReport report;
    report.title = QStringLiteral("Rättighetsöversikt");
    report.facts = {
        {QStringLiteral("Datum"),
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {QStringLiteral("Server"), heading.server},
        {QStringLiteral("Databas"), heading.database},
        {QStringLiteral("Domän"), heading.domain},
        {QStringLiteral("Sammanfattning"), summaryText(lines)},
    };
    // An incomplete heading adds a final fact carrying heading.error as its text.
    if (!heading.complete)
        report.facts.append({QStringLiteral("OFULLSTÄNDIG"), heading.error});
    report.table = reviewTable(lines);
    return exporting::writeTablePdf(path, report, error);
}

}  // namespace qmad::review
