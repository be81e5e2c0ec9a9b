#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QVector>

#include "ReviewFilter.h"
#include "ReviewLine.h"

namespace qmad::review {

// The review's lines as a table (columns: ReviewTable.h).
class ReviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setLines(QVector<ReviewLine> lines);
    const QVector<ReviewLine>& lines() const { return lines_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static constexpr int SortRole = Qt::UserRole + 1;

private:
    QVector<ReviewLine> lines_;
};

// The window's view of the model: filtered by a ReviewFilter, sorted by any column.
class ReviewView : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ReviewView(QObject* parent = nullptr);
    void setFilter(const ReviewFilter& filter);
    const ReviewFilter& filter() const { return filter_; }
    // The lines as shown, in the shown order.
    QVector<ReviewLine> shownLines() const;
    const ReviewLine& lineAt(int viewRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const ReviewModel* reviewModel() const;
    ReviewFilter filter_;
};

}  // namespace qmad::review
