#include "ReviewExport.h"

#include <QDateTime>

#include "ReviewTable.h"
#include "TableExport.h"

namespace qmad::review {

QByteArray reviewCsv(const QVector<ReviewLine>& lines, QChar separator) {
    return exporting::tableCsv(reviewTable(lines), separator);
}

bool writeReviewCsv(const QString& path, const QVector<ReviewLine>& lines, QChar separator,
                    QString& error) {
    return exporting::writeTableCsv(path, reviewTable(lines), separator, error);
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
    if (!heading.complete)
        report.facts.append({QStringLiteral("OFULLSTÄNDIG"), heading.error});
    report.table = reviewTable(lines);
    return exporting::writeTablePdf(path, report, error);
}

}  // namespace qmad::review
