/*
 * Holds the fixed list of recorded tables and matches a written row to its rule. The list is built
 * once, on first use: a rule for each product rights table keyed by ADUSERORGROUPNAME,
 * FIELDCOUNTERS limited to rows whose TABLENAME is ACTIVEDIRECTORY, ACTIVEDIRUSER with both of its
 * columns hidden behind a fixed key, and VARDGIVARE. Table and column names are compared with
 * letter case ignored.
 */
#include "RecordedTables.h"

#include <vector>

#include "ProductTables.h"

namespace qmad::history {

namespace {

const std::vector<RecordedTable>& recordedTables() {
    static const std::vector<RecordedTable> tables = [] {
        std::vector<RecordedTable> list;
        // Each product index from 0 to kProductCount - 1 adds one rights table, in that order.
        for (int product = 0; product < rights::kProductCount; ++product)
            list.push_back({rights::rightsTableOf(product),
                            {QStringLiteral("ADUSERORGROUPNAME")},
                            {},
                            {},
                            {},
                            {}});
        // The fields go in declaration order: table, key, hidden, fixedKey, onlyColumn, onlyValue.
        // Here the last two restrict the rule to directory rows.
        list.push_back({QStringLiteral("FIELDCOUNTERS"),
                        {QStringLiteral("TABLENAME"), QStringLiteral("FIELDNAME")},
                        {},
                        {},
                        QStringLiteral("TABLENAME"),
                        QStringLiteral("ACTIVEDIRECTORY")});
        // The hidden columns are also the key columns, so the fixed key (the table's name) is what
        // the history shows as the row key.
        list.push_back({QStringLiteral("ACTIVEDIRUSER"),
                        {QStringLiteral("QMUSERNAME"), QStringLiteral("QMPASSWORD")},
                        {QStringLiteral("QMUSERNAME"), QStringLiteral("QMPASSWORD")},
                        QStringLiteral("ACTIVEDIRUSER"),
                        {},
                        {}});
        list.push_back(
            {QStringLiteral("VARDGIVARE"), {QStringLiteral("VARDGIVARENR")}, {}, {}, {}, {}});
        return list;
    }();
    return tables;
}

}  // namespace

// Linear search that returns the first match.
int columnIndex(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const RecordedTable* recordedTableOf(const QString& table, const QStringList& names,
                                     const QVector<QVariant>& row) {
    for (const RecordedTable& rule : recordedTables()) {
        // The first rule whose table matches decides. If its filter fails the answer is null, and
        // no later rule is tried.
        if (rule.table.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        if (rule.onlyColumn.isEmpty())
            return &rule;
        const int column = columnIndex(names, rule.onlyColumn);
        // The value is trimmed and compared with letter case ignored, so " activedirectory "
        // matches. A row image without the column is not recorded.
        if (column >= 0 && row.value(column).toString().trimmed().compare(rule.onlyValue,
                                                                          Qt::CaseInsensitive) == 0)
            return &rule;
        return nullptr;
    }
    return nullptr;
}

}  // namespace qmad::history
