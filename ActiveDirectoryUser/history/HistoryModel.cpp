/*
 * Shows the history as a Qt table model, reading through a HistoryPager for the current filter and
 * sort. reload() only asks for the row count. Rows are fetched on demand by rowAt() in pages of
 * kPageRows and held in a small least-recently-used cache, which every reset empties. Display and
 * tooltip roles give the same text, with a product's rights table shown as the product's name.
 */
#include "HistoryModel.h"

#include <iterator>

#include "HistorySchema.h"
#include "ProductTables.h"

namespace qmad::history {

namespace {

// The shown columns and the stored column each sorts by.
struct ShownColumn {
    const char* header;
    // The column of HistoryRow::values this shown column displays and sorts by. PREVHASH and
    // ROWHASH are not shown.
    int stored;
};
const ShownColumn kShown[] = {
    {"Nr", ColId},
    {"Tid (UTC)", ColChangedAt},
    {"Ändrad av", ColDomainAccount},
    {"SQL-inloggning", ColSqlLogin},
    {"Arbetsstation", ColWorkstation},
    {"Version", ColProgramVersion},
    {"Produkt/tabell", ColTable},
    {"Nyckel", ColRowKey},
    {"Åtgärd", ColAction},
    {"Före", ColBefore},
    {"Efter", ColAfter},
};
constexpr int kShownCount = int(std::size(kShown));

// Compares without letter case against each product's rights table; any other table name is shown
// as stored.
QString tableText(const QString& table) {
    for (int product = 0; product < rights::kProductCount; ++product)
        if (rights::rightsTableOf(product).compare(table, Qt::CaseInsensitive) == 0)
            return rights::productName(product);
    return table;
}

}  // namespace

HistoryModel::HistoryModel(db::DbConnection& connection, QObject* parent)
    : QAbstractTableModel(parent), connection_(connection), sortColumn_(ColId) {}

QStringList HistoryModel::headers() {
    QStringList list;
    for (const ShownColumn& column : kShown)
        list << QString::fromUtf8(column.header);
    return list;
}

QStringList HistoryModel::cells(const HistoryRow& row) {
    QStringList list;
    for (const ShownColumn& column : kShown)
        list << (column.stored == ColTable ? tableText(row.text(ColTable))
                                           : row.text(column.stored));
    return list;
}

HistoryPager HistoryModel::pager() const {
    return HistoryPager(connection_, filter_, sortColumn_, descending_);
}

void HistoryModel::setFilter(const HistoryFilter& filter) {
    filter_ = filter;
    reload();
}

void HistoryModel::reload() {
    // The reset is ended before a failing count is rethrown, so the view is never left inside a
    // reset; it then shows no rows.
    beginResetModel();
    pages_.clear();
    pageOrder_.clear();
    count_ = 0;
    try {
        HistoryPager reader = pager();
        count_ = reader.count();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void HistoryModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kShownCount)
        return;
    // Maps the view's column to the stored column, so sorting by "Åtgärd" orders by CHANGEACTION.
    sortColumn_ = kShown[column].stored;
    descending_ = order == Qt::DescendingOrder;
    reload();
}

const HistoryRow* HistoryModel::rowAt(int row) const {
    // Row 450 lies in page 2 (rows 400 to 599), at place 50 within it.
    const int page = row / kPageRows;
    auto found = pages_.find(page);
    if (found == pages_.end()) {
        QVector<HistoryRow> rows;
        try {
            rows = pager().page(page * kPageRows, kPageRows);
        } catch (...) {
            return nullptr;  // shown empty; the next repaint asks again
        }
        // With kKeptPages pages held, the least recently used page is dropped before the new one
        // is added.
        if (pages_.size() >= kKeptPages) {
            pages_.remove(pageOrder_.takeFirst());
        }
        found = pages_.insert(page, rows);
    } else {
        // A hit moves the page to the end of pageOrder_, the most recently used place.
        pageOrder_.removeOne(page);
    }
    pageOrder_.append(page);
    const int inPage = row % kPageRows;
    // The last page may be shorter than kPageRows, or rows may have gone since the count, so a
    // place past its end gives no row.
    return inPage < found->size() ? &found->at(inPage) : nullptr;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kShownCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const HistoryRow* row = rowAt(index.row());
    if (!row)
        return {};
    const int stored = kShown[index.column()].stored;
    return stored == ColTable ? tableText(row->text(ColTable)) : row->text(stored);
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kShownCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Only horizontal display headers come from kShown; everything else goes to the base class.
    return QString::fromUtf8(kShown[section].header);
}

}  // namespace qmad::history
