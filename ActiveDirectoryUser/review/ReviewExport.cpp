#include "ReviewExport.h"

#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include "ReviewTable.h"

namespace qmad::review {

namespace {

QString csvField(QString text, QChar separator) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.at(0)))
        text.prepend(QLatin1Char('\''));
    if (text.contains(separator) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

}  // namespace

QByteArray csvRows(const QList<QStringList>& rows, QChar separator) {
    QString text;
    text.reserve(static_cast<qsizetype>(rows.size()) * 120);
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += separator;
            text += csvField(row[i], separator);
        }
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QByteArray reviewCsv(const QVector<ReviewLine>& lines, QChar separator) {
    return QByteArray(kCsvByteOrderMark) + csvRows(reviewTable(lines), separator);
}

bool writeReviewCsv(const QString& path, const QVector<ReviewLine>& lines, QChar separator,
                    QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.write(reviewCsv(lines, separator));
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool writeReviewPdf(const QString& path, const QVector<ReviewLine>& lines,
                    const ReportHeading& heading, QString& error) {
    QString html;
    html += QStringLiteral("<h2>Rättighetsöversikt</h2><p>");
    const auto fact = [&](const QString& label, const QString& value) {
        html += label.toHtmlEscaped() + QStringLiteral(": ") + value.toHtmlEscaped() +
                QStringLiteral("<br>");
    };
    fact(QStringLiteral("Datum"),
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    fact(QStringLiteral("Server"), heading.server);
    fact(QStringLiteral("Databas"), heading.database);
    fact(QStringLiteral("Domän"), heading.domain);
    fact(QStringLiteral("Sammanfattning"), summaryText(lines));
    if (!heading.complete)
        fact(QStringLiteral("OFULLSTÄNDIG"), heading.error);
    html += QStringLiteral("</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    const QVector<QStringList> table = reviewTable(lines);
    for (qsizetype r = 0; r < table.size(); ++r) {
        html += QStringLiteral("<tr>");
        const QString cell = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
        for (const QString& text : table[r])
            html += QLatin1Char('<') + cell + QLatin1Char('>') + text.toHtmlEscaped() +
                    QStringLiteral("</") + cell + QLatin1Char('>');
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");

    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        error = probe.errorString();
        return false;
    }
    probe.close();
    QPdfWriter writer(path);
    writer.setTitle(QStringLiteral("Rättighetsöversikt"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSizeF(6.5);
    document.setDefaultFont(font);
    document.setHtml(html);
    document.print(&writer);
    return true;
}

}  // namespace qmad::review
