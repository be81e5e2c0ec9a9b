#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <memory>

#include "HistoryReader.h"

namespace qmad::history {

// The history as a table for a view: the filter's row count is asked once, and rows are read
// a page at a time as the view shows them; only the last few pages are kept, so a history of
// any length is never held whole.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 200;
    static constexpr int kKeptPages = 8;

    explicit HistoryModel(db::DbConnection& connection, QObject* parent = nullptr);

    // Reads again with another filter (newest first unless a column was sorted).
    void setFilter(const HistoryFilter& filter);
    const HistoryFilter& filter() const { return filter_; }
    // The pager of the current filter and order (the exports read through it).
    HistoryPager pager() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The shown cells of a row, as the view and the exports give them.
    static QStringList headers();
    static QStringList cells(const HistoryRow& row);
    // How many pages are held now (never more than kKeptPages).
    int heldPages() const { return int(pages_.size()); }

private:
    const HistoryRow* rowAt(int row) const;
    void reload();

    db::DbConnection& connection_;
    HistoryFilter filter_;
    int sortColumn_;
    bool descending_ = true;
    int count_ = 0;
    mutable QHash<int, QVector<HistoryRow>> pages_;
    mutable QList<int> pageOrder_;  // least recently used first
};

}  // namespace qmad::history
