#pragma once

#include <QString>

namespace qmad::history {

class HistoryPager;

// The filtered history as the access review exports its table: CSV (UTF-8 with a byte-order
// mark, ";" or ",", formulas disarmed) and a landscape PDF report. Both read the rows a page
// at a time; a file is written whole or not at all. False with the reason in `error`.
bool writeHistoryCsv(const QString& path, HistoryPager& pager, QChar separator, QString& error);

struct HistoryReportHeading {
    QString server;
    QString database;
    QString filter;  // the filter in words
};
bool writeHistoryPdf(const QString& path, HistoryPager& pager, const HistoryReportHeading& heading,
                     QString& error);

}  // namespace qmad::history
