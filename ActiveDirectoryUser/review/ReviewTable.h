#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>

#include "ReviewLine.h"

namespace qmad::review {

// The columns of the review as the window, the CSV file and the PDF report show them.
enum ReviewColumn {
    ColKey,
    ColProduct,
    ColUserType,
    ColFirstFlag,
    ColKind = ColFirstFlag + kFlagCount,
    ColDisplayName,
    ColState,
    ColMembers,
    ColumnCount
};

QStringList reviewHeaders();
// The text of a cell; the sort value of a cell (numbers for the member count).
QString cellText(const ReviewLine& line, int column);
QVariant sortValue(const ReviewLine& line, int column);

// The lines as a table of texts: the header row first.
QVector<QStringList> reviewTable(const QVector<ReviewLine>& lines);

// Rights rows and problem lines per product (for the chart and the summary).
struct ProductSummary {
    int rows = 0;
    int problems = 0;
    int unknown = 0;  // lines whose account could not be judged
};
QVector<ProductSummary> summarize(const QVector<ReviewLine>& lines);
QString summaryText(const QVector<ReviewLine>& lines);
QString summaryText(const QVector<ProductSummary>& summary);
// What an incomplete review says first wherever it is shown: "OFULLSTÄNDIG: " and why.
QString incompleteText(const QString& reason);

}  // namespace qmad::review
