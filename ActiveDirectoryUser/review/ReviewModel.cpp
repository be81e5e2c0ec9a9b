/*
 * Shows the review lines in a table. ReviewModel holds the lines and answers the display,
 * accessible-text, sort and colour roles through the ReviewTable functions. ReviewView sits over
 * it: it filters rows with a ReviewFilter, sorts on SortRole, and maps view rows back to the
 * model's lines. ReviewView requires that its source model is a ReviewModel.
 */
#include "ReviewModel.h"

#include <QBrush>
#include <QColor>

#include "ReviewTable.h"

namespace qmad::review {

void ReviewModel::setLines(QVector<ReviewLine> lines) {
    // A full reset, so attached views drop every index into the old lines.
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

int ReviewModel::rowCount(const QModelIndex& parent) const {
    // A flat table: valid parents have no children.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int ReviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= lines_.size())
        return {};
    const ReviewLine& line = lines_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return cellText(line, index.column());
        case SortRole:
            // SortRole gives numbers for the product and member-count columns, so 10 sorts after 9
            // rather than before it.
            return sortValue(line, index.column());
        case Qt::ForegroundRole:
            if (isProblem(line.state))
                return QBrush(QColor(0xB0, 0x00, 0x00));
            return {};
        default:
            return {};
    }
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return reviewHeaders().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

ReviewView::ReviewView(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(ReviewModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    // Text columns sort by the user's locale with case ignored.
    setSortLocaleAware(true);
}

void ReviewView::setFilter(const ReviewFilter& filter) {
    filter_ = filter;
    // Runs filterAcceptsRow again for every source row.
    invalidateFilter();
}

const ReviewModel* ReviewView::reviewModel() const {
    // The static_cast requires that the source model is a ReviewModel.
    return static_cast<const ReviewModel*>(sourceModel());
}

bool ReviewView::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return filter_.accepts(reviewModel()->lines().at(sourceRow));
}

QVector<ReviewLine> ReviewView::shownLines() const {
    QVector<ReviewLine> lines;
    lines.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        lines.append(lineAt(row));
    return lines;
}

const ReviewLine& ReviewView::lineAt(int viewRow) const {
    // Maps the view row to its source row, so the answer stays right under sorting and filtering.
    return reviewModel()->lines().at(mapToSource(index(viewRow, 0)).row());
}

}  // namespace qmad::review
