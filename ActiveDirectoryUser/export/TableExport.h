#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// A table of texts (its header row first) exported to a file. Both writers replace the file
// whole through qmad::files::replaceFile: a link, a FIFO or a device at the path is refused,
// and when anything fails the old file stays as it was.
namespace qmad::exporting {

// CSV for a spreadsheet: UTF-8 with a byte-order mark, CR LF line ends, the separator between
// fields (";" is a Swedish spreadsheet's list separator). A field holding the separator, a
// quote or a line break is quoted; one that a spreadsheet would take for a formula (starting
// with "=", "+", "-", "@", tab or CR) gets a leading apostrophe, so a text from the directory
// or the database cannot run as a formula in the reader's spreadsheet.
QByteArray tableCsv(const QVector<QStringList>& table, QChar separator);
// Rows by the same rules without the byte-order mark, for a file written in parts.
QByteArray csvRows(const QList<QStringList>& rows, QChar separator = QLatin1Char(';'));
inline constexpr char kCsvByteOrderMark[] = "\xEF\xBB\xBF";
// Writes it; false with the reason in `error`.
bool writeTableCsv(const QString& path, const QVector<QStringList>& table, QChar separator,
                   QString& error);

// A PDF report: a title, "label: value" lines, then the table (A4 landscape).
struct PdfReport {
    QString title;
    QList<QPair<QString, QString>> facts;
    QVector<QStringList> table;
};
// The PDF's bytes; empty with the reason in `error` when it could not be made. Needs a
// QGuiApplication (fonts).
QByteArray tablePdf(const PdfReport& report, QString& error);
// Makes the whole PDF first, then writes it; false with the reason in `error`.
bool writeTablePdf(const QString& path, const PdfReport& report, QString& error);

}  // namespace qmad::exporting
