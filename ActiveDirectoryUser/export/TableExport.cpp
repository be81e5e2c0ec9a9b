/*
 * Turns a table of strings, header row first, into CSV bytes or a PDF, and writes either one to a
 * path. For CSV, csvRows runs each cell through csvField, joins the cells with the separator and
 * ends every row with CR LF; tableCsv puts the byte-order mark in front. For PDF, reportHtml
 * builds escaped HTML from the title, the facts and the table; tablePdf renders it into an
 * in-memory buffer and checks the bytes before anything is written. writeTablePdf asks
 * replaceRefusal first, so a path that would be refused costs no rendering.
 */
#include "TableExport.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include "SafeFile.h"

namespace qmad::exporting {

namespace {

// The apostrophe goes in before the quoting test, so both can apply: "\rx" becomes "'\rx" and
// then, since it holds a CR, "\"'\rx\"". Only the first character is checked, so "a-1" stays as it
// is.
QString csvField(QString text, QChar separator) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.at(0)))
        text.prepend(QLatin1Char('\''));
    if (text.contains(separator) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the field is wrapped: a "b" becomes "a ""b""".
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString reportHtml(const PdfReport& report) {
    QString html;
    // Every text is HTML-escaped, so a "<" or "&" in a name prints as itself and not as markup.
    html += QStringLiteral("<h2>") + report.title.toHtmlEscaped() + QStringLiteral("</h2><p>");
    for (const auto& [label, value] : report.facts)
        html += label.toHtmlEscaped() + QStringLiteral(": ") + value.toHtmlEscaped() +
                QStringLiteral("<br>");
    html += QStringLiteral("</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    for (qsizetype r = 0; r < report.table.size(); ++r) {
        html += QStringLiteral("<tr>");
        // Row 0 is the header and gets th cells. An empty table gives an empty table element, and
        // rows of different lengths are printed as they are.
        const QString cell = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
        for (const QString& text : report.table[r])
            html += QLatin1Char('<') + cell + QLatin1Char('>') + text.toHtmlEscaped() +
                    QStringLiteral("</") + cell + QLatin1Char('>');
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}

}  // namespace

QByteArray csvRows(const QList<QStringList>& rows, QChar separator) {
    QString text;
    // This is only a capacity guess of 120 characters a row; longer rows still fit, since the
    // string grows.
    text.reserve(static_cast<qsizetype>(rows.size()) * 120);
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += separator;
            text += csvField(row[i], separator);
        }
        // The last row also ends with CR LF, and an empty row gives a bare "\r\n".
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QByteArray tableCsv(const QVector<QStringList>& table, QChar separator) {
    return QByteArray(kCsvByteOrderMark) + csvRows(table, separator);
}

bool writeTableCsv(const QString& path, const QVector<QStringList>& table, QChar separator,
                   QString& error) {
    return files::replaceFile(path, tableCsv(table, separator), &error);
}

QByteArray tablePdf(const PdfReport& report, QString& error) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(report.title);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        QTextDocument document;
        QFont font = document.defaultFont();
        font.setPointSizeF(6.5);
        document.setDefaultFont(font);
        document.setHtml(reportHtml(report));
        document.print(&writer);
    }
    // print() says nothing when it cannot paint: a whole PDF or none.
    const QByteArray pdf = buffer.data();
    // trimmed() lets a trailing line break after %%EOF pass.
    if (!pdf.startsWith("%PDF-") || !pdf.trimmed().endsWith("%%EOF")) {
        error = QStringLiteral("the PDF could not be made");
        return {};
    }
    return pdf;
}

bool writeTablePdf(const QString& path, const PdfReport& report, QString& error) {
    // Refused before any work, and never a byte of the old file touched until the PDF is whole.
    error = files::replaceRefusal(path);
    if (!error.isEmpty())
        return false;
    // On failure tablePdf has already set `error`, so only the empty result needs testing.
    const QByteArray pdf = tablePdf(report, error);
    if (pdf.isEmpty())
        return false;
    return files::replaceFile(path, pdf, &error);
}

}  // namespace qmad::exporting
