#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace qmad::history {

// A table whose rows the change history records, and how.
struct RecordedTable {
    QString table;
    QStringList key;     // the columns that find the row again
    QStringList hidden;  // stored secrets: the history says only whether they changed
    QString fixedKey;    // the row key shown instead of the key values (when they are hidden)
    // Only rows whose `onlyColumn` holds `onlyValue` (letter case ignored), when set.
    QString onlyColumn;
    QString onlyValue;
};

// Position of a column by name, letter case ignored; -1 when missing.
int columnIndex(const QStringList& names, const QString& name);

// The rule for a row of `table` (names and one of its row images), or null when the change
// is not recorded: the five rights tables, the directory switches of FIELDCOUNTERS (not its
// counters), the service account and the caretakers with their directory link.
const RecordedTable* recordedTableOf(const QString& table, const QStringList& names,
                                     const QVector<QVariant>& row);

}  // namespace qmad::history
