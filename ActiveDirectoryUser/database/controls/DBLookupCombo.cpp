/*
 * Fills the drop-down from a lookup query, using list-field text as item text and key-field values
 * as item data, and selects the item whose data matches the bound field. refill() walks the lookup
 * query, puts it back on its row, and then calls reread(). chosen() writes the item's data back
 * through the FieldLink. The filling_ flag stops refill() from restarting when the walk makes the
 * lookup query emit its own signals, and stops reread() from running while the list is half built.
 */
#include "DBLookupCombo.h"

#include <QAbstractItemView>

#include "DbError.h"

namespace qmad::db {

DBLookupCombo::DBLookupCombo(QWidget* parent)
    : QComboBox(parent), link_(this, [this] { reread(); }) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, &DBLookupCombo::chosen);
    reread();
}

void DBLookupCombo::setLookupQuery(DbQuery* query) {
    // The old query's connections go first, so a replaced lookup query no longer triggers
    // refill(); lookup_ becomes null if its query is destroyed.
    QObject::disconnect(stateConn_);
    QObject::disconnect(recordConn_);
    lookup_ = query;
    if (lookup_) {
        stateConn_ = connect(lookup_, &DbQuery::stateChanged, this, &DBLookupCombo::refill);
        recordConn_ = connect(lookup_, &DbQuery::recordChanged, this, &DBLookupCombo::refill);
    }
    refill();
}

void DBLookupCombo::setLookupKeyField(const QString& fieldName) {
    keyField_ = fieldName;
    refill();
}

void DBLookupCombo::setLookupListField(const QString& fieldName) {
    listField_ = fieldName;
    refill();
}

void DBLookupCombo::setListWidthChars(int chars) {
    // For example, an average width of 7 px, 30 characters and a frame width of 1 give 7 × 30 + 2
    // = 212 px.
    view()->setMinimumWidth(fontMetrics().averageCharWidth() * chars + view()->frameWidth() * 2);
}

void DBLookupCombo::refill() {
    if (filling_)
        return;  // our own walk over the rows
    filling_ = true;
    clear();
    DbQuery* q = lookup_;
    // The list stays empty unless the query is open, not pending, and both field names are set and
    // found.
    if (q && q->isActive() && !q->isPending() && !keyField_.isEmpty() && !listField_.isEmpty()) {
        const int keyIndex = q->fieldIndex(keyField_);
        const int listIndex = q->fieldIndex(listField_);
        if (keyIndex >= 0 && listIndex >= 0) {
            try {
                // The row number is restored by stepping from the first row: with current 3,
                // first() is followed by three next() calls, stopping early at eof. With no
                // current row (below 0) the query is left at its end.
                const int current = q->recNo();
                for (q->first(); !q->eof(); q->next())
                    addItem(q->value(listIndex).toString(), q->value(keyIndex));
                // Leave the lookup query where its other users had it.
                if (current >= 0) {
                    q->first();
                    for (int i = 0; i < current && !q->eof(); ++i)
                        q->next();
                }
            } catch (const DbError&) {
                // A lookup query that cannot be walked leaves a list without choices.
            }
        }
    }
    // The flag is cleared before reread() so the selection is computed on the finished list.
    filling_ = false;
    reread();
}

void DBLookupCombo::reread() {
    if (filling_)
        return;
    int index = -1;
    if (link_.hasRow()) {
        const QVariant key = link_.value();
        // A NULL key selects no item. Keys compare as trimmed text with case ignored, so a padded
        // "AB  " matches item data "ab".
        if (!key.isNull()) {
            const QString keyText = key.toString().trimmed();
            for (int i = 0; i < count(); ++i) {
                if (itemData(i).toString().trimmed().compare(keyText, Qt::CaseInsensitive) == 0) {
                    index = i;
                    break;
                }
            }
        }
    }
    // Index -1 shows no item.
    if (currentIndex() != index)
        setCurrentIndex(index);
}

void DBLookupCombo::chosen(int index) {
    // The key is written, not the shown text. The reread afterwards restores the previous item if
    // the write was refused.
    if (index >= 0)
        link_.write(itemData(index));
    reread();
}

}  // namespace qmad::db
