#pragma once

#include <QAbstractItemModel>
#include <QTableView>

#include "ReviewTable.h"

// Reading the review window's table as a user sees it.
namespace qmad::review::testing {

inline QString cell(const QAbstractItemModel* model, int row, int column) {
    return model->index(row, column).data().toString();
}

// The shown row of a key and product, or -1.
inline int shownRow(const QTableView* view, const QString& key, const QString& product) {
    const QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (cell(m, r, ColKey) == key && cell(m, r, ColProduct) == product)
            return r;
    return -1;
}

}  // namespace qmad::review::testing
