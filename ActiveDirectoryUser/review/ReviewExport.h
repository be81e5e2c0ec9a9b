#pragma once

#include <QString>
#include <QVector>

#include "ReviewLine.h"

namespace qmad::review {

// CSV for a spreadsheet: UTF-8 with a byte-order mark, CR LF line ends, ";" between fields
// (a Swedish spreadsheet's list separator) or ",". A field holding the separator, a quote or
// a line break is quoted; one that a spreadsheet would take for a formula (starting with
// "=", "+", "-", "@", tab or CR) gets a leading apostrophe, so a directory's display name
// cannot run as a formula in the administrator's spreadsheet.
QByteArray reviewCsv(const QVector<ReviewLine>& lines, QChar separator = QLatin1Char(';'));
// Rows of cells by the same rules, without the byte-order mark (which starts the file once).
QByteArray csvRows(const QList<QStringList>& rows, QChar separator = QLatin1Char(';'));
inline constexpr char kCsvByteOrderMark[] = "\xEF\xBB\xBF";
// Writes it; false with the reason in `error`.
bool writeReviewCsv(const QString& path, const QVector<ReviewLine>& lines, QChar separator,
                    QString& error);

// The facts at the head of the PDF report.
struct ReportHeading {
    QString server;
    QString database;
    QString domain;
    bool complete = true;
    QString error;
};

// A PDF report: title, date, server, database, domain, the summary and the table.
bool writeReviewPdf(const QString& path, const QVector<ReviewLine>& lines,
                    const ReportHeading& heading, QString& error);

}  // namespace qmad::review
