/*
 * Turns review lines into the column texts, sort values and summary shared by the window, the CSV
 * file and the PDF report. reviewHeaders and cellText must follow the ReviewColumn order: three
 * fixed columns, the nine flags in kFlagCaptions order, then four more, sixteen in all. summarize
 * counts rows, problems and unknown lines per product, and summaryText turns those counts into one
 * sentence.
 */
#include "ReviewTable.h"

#include "ProductTables.h"

namespace qmad::review {

QStringList reviewHeaders() {
    QStringList headers{QStringLiteral("Konto"), QStringLiteral("Produkt"),
                        QStringLiteral("Användartyp")};
    for (const char* caption : kFlagCaptions)
        headers << QString::fromUtf8(caption);
    headers << QStringLiteral("Typ") << QStringLiteral("Visningsnamn") << QStringLiteral("Status")
            << QStringLiteral("Medlemmar");
    return headers;
}

QString cellText(const ReviewLine& line, int column) {
    // Flag columns run from 3 to 11. For example, column 5 gives flags[2].
    if (column >= ColFirstFlag && column < ColFirstFlag + kFlagCount)
        return line.flags[column - ColFirstFlag];
    switch (column) {
        case ColKey:
            return line.key;
        case ColProduct:
            return qmad::rights::productName(line.product);
        case ColUserType:
            return line.userType;
        case ColKind:
            return line.kindText;
        case ColDisplayName:
            return line.displayName;
        case ColState:
            return stateText(line.state);
        case ColMembers:
            // -1 marks a line that is not a group, and it shows as an empty cell.
            return line.memberCount >= 0 ? QString::number(line.memberCount) : QString();
        default:
            return {};
    }
}

QVariant sortValue(const ReviewLine& line, int column) {
    // Members sort as numbers, so -1 for non-groups sorts before a group with 0 members. Products
    // sort by list index, not by name.
    if (column == ColMembers)
        return line.memberCount;
    if (column == ColProduct)
        return line.product;
    return cellText(line, column);
}

QVector<QStringList> reviewTable(const QVector<ReviewLine>& lines) {
    QVector<QStringList> table;
    // One header row plus one row per line.
    table.reserve(lines.size() + 1);
    table.append(reviewHeaders());
    for (const ReviewLine& line : lines) {
        QStringList row;
        row.reserve(ColumnCount);
        for (int c = 0; c < ColumnCount; ++c)
            row << cellText(line, c);
        table.append(row);
    }
    return table;
}

QVector<ProductSummary> summarize(const QVector<ReviewLine>& lines) {
    QVector<ProductSummary> summary(qmad::rights::kProductCount);
    for (const ReviewLine& line : lines) {
        // A line whose product index is outside the product list is left out of every count.
        if (line.product < 0 || line.product >= summary.size())
            continue;
        ++summary[line.product].rows;
        if (isProblem(line.state))
            ++summary[line.product].problems;
        // Unknown is not a problem state, so such a line counts only here and never in problems.
        if (line.state == LineState::Unknown)
            ++summary[line.product].unknown;
    }
    return summary;
}

QString summaryText(const QVector<ReviewLine>& lines) {
    return summaryText(summarize(lines));
}

QString summaryText(const QVector<ProductSummary>& summary) {
    QStringList parts;
    int rows = 0, problems = 0, unknown = 0;
    // Every product gets a part, in product-list order, even one with zero rows.
    for (int p = 0; p < summary.size(); ++p) {
        rows += summary[p].rows;
        problems += summary[p].problems;
        unknown += summary[p].unknown;
        parts << QStringLiteral("%1: %2 rader, %3 problem")
                     .arg(qmad::rights::productName(p))
                     .arg(summary[p].rows)
                     .arg(summary[p].problems);
    }
    // Unknown lines are counted apart: they are neither problems nor in order.
    const QString unknownPart =
        unknown > 0 ? QStringLiteral(", %1 okända").arg(unknown) : QString();
    // The two-argument arg fills %3 and %4 together, so a percent sign in a product name is not
    // substituted again. For example, 5 rows, 1 problem and 2 unknown give "5 rader, 1 problem, 2
    // okända (…)".
    return QStringLiteral("%1 rader, %2 problem%3 (%4)")
        .arg(rows)
        .arg(problems)
        .arg(unknownPart, parts.join(QStringLiteral("; ")));
}

QString incompleteText(const QString& reason) {
    return QStringLiteral("OFULLSTÄNDIG: ") + reason;
}

}  // namespace qmad::review
