#include "HistoryExport.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include "DbError.h"
#include "HistoryModel.h"
#include "ReviewExport.h"

namespace qmad::history {

namespace {

constexpr int kPage = 2000;

// Calls `take` with each page of shown cells, the headers first.
void eachPage(HistoryPager& pager, const std::function<void(const QList<QStringList>&)>& take) {
    take({HistoryModel::headers()});
    for (int offset = 0;; offset += kPage) {
        const QVector<HistoryRow> rows = pager.page(offset, kPage);
        QList<QStringList> cells;
        cells.reserve(rows.size());
        for (const HistoryRow& row : rows)
            cells << HistoryModel::cells(row);
        take(cells);
        if (rows.size() < kPage)
            return;
    }
}

}  // namespace

bool writeHistoryCsv(const QString& path, HistoryPager& pager, QChar separator, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.write(review::kCsvByteOrderMark);
    try {
        eachPage(pager, [&](const QList<QStringList>& rows) {
            file.write(review::csvRows(rows, separator));
        });
    } catch (const db::DbError& e) {
        file.cancelWriting();
        error = e.text();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool writeHistoryPdf(const QString& path, HistoryPager& pager, const HistoryReportHeading& heading,
                     QString& error) {
    QString html = QStringLiteral("<h2>Ändringshistorik</h2><p>");
    const auto fact = [&](const QString& label, const QString& value) {
        html += label.toHtmlEscaped() + QStringLiteral(": ") + value.toHtmlEscaped() +
                QStringLiteral("<br>");
    };
    fact(QStringLiteral("Datum"),
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    fact(QStringLiteral("Server"), heading.server);
    fact(QStringLiteral("Databas"), heading.database);
    fact(QStringLiteral("Urval"), heading.filter);
    html += QStringLiteral("</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    bool first = true;
    try {
        eachPage(pager, [&](const QList<QStringList>& rows) {
            for (const QStringList& row : rows) {
                const QString cell = first ? QStringLiteral("th") : QStringLiteral("td");
                first = false;
                html += QStringLiteral("<tr>");
                for (const QString& text : row)
                    html += u'<' + cell + u'>' + text.toHtmlEscaped() + QStringLiteral("</") +
                            cell + u'>';
                html += QStringLiteral("</tr>");
            }
        });
    } catch (const db::DbError& e) {
        error = e.text();
        return false;
    }
    html += QStringLiteral("</table>");

    // Written to a temporary file beside the target and renamed: never a half report.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Ändringshistorik"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        QTextDocument document;
        QFont font = document.defaultFont();
        font.setPointSizeF(6.5);
        document.setDefaultFont(font);
        document.setHtml(html);
        document.print(&writer);
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace qmad::history
