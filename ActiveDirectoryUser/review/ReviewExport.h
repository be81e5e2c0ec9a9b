#pragma once

#include <QString>
#include <QVector>

#include "ReviewLine.h"
#include "TableExport.h"

namespace qmad::review {

// The review table as CSV (see qmad::exporting::tableCsv), ";" or "," between fields.
// An incomplete review (`incomplete`: why) says so in a line before the header.
QByteArray reviewCsv(const QVector<ReviewLine>& lines, QChar separator = QLatin1Char(';'),
                     const QString& incomplete = QString());
// Writes it; false with the reason in `error`. Both writers replace the file safely: a link,
// a FIFO or a device at the path is refused, and a failed write leaves the old file as it was.
bool writeReviewCsv(const QString& path, const QVector<ReviewLine>& lines, QChar separator,
                    QString& error, const QString& incomplete = QString());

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
