/*
 * Turns one RecordedChange into a history row. historyRowOf fills every column from the change,
 * from the session shared by the transaction, and from the given id and previous hash. It derives
 * the action from which image is empty and the row key from the rule. The before and after values
 * become JSON through valuesText, which replaces hidden columns by marker words so their values
 * never reach the history. The row hash is computed last because it covers the columns filled
 * before it.
 */
#include "RecordedChange.h"

#include "ObjectJson.h"
#include "RecordedTables.h"

namespace qmad::history {

namespace {

// Marker texts stored in place of hidden values. A before image always shows kHiddenBefore; an
// after image shows whether the value changed.
const QString kHiddenBefore = QStringLiteral("(dolt)");
const QString kHiddenChanged = QStringLiteral("(ändrat)");
const QString kHiddenUnchanged = QStringLiteral("(oförändrat)");

// The row's columns and values as JSON; a hidden column says only whether it changed.
QVariant valuesText(const RecordedTable& rule, const QStringList& names,
                    const QVector<QVariant>& row, const QStringList& otherNames,
                    const QVector<QVariant>& other, bool isAfter) {
    // A missing image (before an insert, after a delete) is stored as a null string rather than as
    // an empty JSON object.
    if (row.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    QVector<JsonMember> members;
    members.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Hidden columns are matched by name with letter case ignored, through columnIndex.
        if (columnIndex(rule.hidden, names[i]) < 0) {
            members.append({names[i], row.value(i)});
            continue;
        }
        if (!isAfter) {
            members.append({names[i], kHiddenBefore});
            continue;
        }
        // The value is looked up by name in the other image. A column with no counterpart there
        // counts as changed: inserting an ACTIVEDIRUSER row shows QMPASSWORD as "(ändrat)".
        const int before = columnIndex(otherNames, names[i]);
        const bool same = before >= 0 && other.value(before) == row.value(i);
        members.append({names[i], same ? kHiddenUnchanged : kHiddenChanged});
    }
    return compactJsonObject(members);
}

// fixedKey wins over key values. Otherwise the key columns' values are joined with '/', so
// TABLENAME ACTIVEDIRECTORY and FIELDNAME ACTIVATED give "ACTIVEDIRECTORY/ACTIVATED". A key column
// missing from the names adds an empty part.
QString rowKeyOf(const RecordedTable& rule, const QStringList& names,
                 const QVector<QVariant>& row) {
    if (!rule.fixedKey.isEmpty())
        return rule.fixedKey;
    QStringList parts;
    for (const QString& column : rule.key)
        parts << row.value(columnIndex(names, column)).toString();
    return parts.join(u'/');
}

}  // namespace

bool RecordedChange::changedRow() const {
    // Both the column names and the values must match for the write to count as leaving the row as
    // it was.
    return !(beforeNames == afterNames && before == after);
}

HistoryRow historyRowOf(const RecordedChange& change, const HistorySession& session, qint64 id,
                        const QString& prevHash) {
    const RecordedTable& rule = *change.rule;
    // The before image's names are used unless this is an insert, which has none.
    const QStringList& names = change.before.isEmpty() ? change.afterNames : change.beforeNames;
    HistoryRow history;
    history.values.resize(ColumnCount);
    history.values[ColId] = id;
    history.values[ColChangedAt] = session.changedAt;
    history.values[ColDomainAccount] = change.domainAccount;
    // A null login stays null, typed as a string, so that the column is written as NULL.
    history.values[ColSqlLogin] = session.sqlLogin.isNull()
                                      ? QVariant(QMetaType::fromType<QString>())
                                      : QVariant(session.sqlLogin.toString());
    history.values[ColWorkstation] = session.workstation;
    history.values[ColProgramVersion] = session.programVersion;
    history.values[ColTable] = rule.table;
    history.values[ColRowKey] =
        rowKeyOf(rule, names, change.after.isEmpty() ? change.before : change.after);
    history.values[ColAction] = change.before.isEmpty()  ? QStringLiteral("INSERT")
                                : change.after.isEmpty() ? QStringLiteral("DELETE")
                                                         : QStringLiteral("UPDATE");
    history.values[ColBefore] = valuesText(rule, names, change.before, {}, {}, false);
    history.values[ColAfter] = valuesText(rule, names, change.after, names, change.before, true);
    history.values[ColPrevHash] = prevHash;
    // The hash is taken last because it reads the filled row, PREVHASH included.
    history.values[ColRowHash] = rowHash(history);
    return history;
}

}  // namespace qmad::history
