// Editing rows in memory and writing them back to their table.
#include "DbQuery.h"

#include "DbConnection.h"
#include "DbError.h"
#include "Engine.h"
#include "LogCategories.h"
#include "RowChangeHook.h"

namespace qmad::db {

namespace {

// A closing bracket inside the name is doubled, so "a]b" becomes "[a]]b]" and cannot end the
// identifier early.
QString quoteIdentifier(const QString& name) {
    return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
}

}  // namespace

// ---- row states ---------------------------------------------------------------------

void DbQuery::edit() {
    checkActive();
    // A second edit keeps the buffer already being changed; on an empty dataset there is no row to
    // edit, so a new one is begun.
    if (isPending()) {
        return;
    }
    if (rows_.isEmpty()) {
        insert();
        return;
    }
    // original_ keeps the row as it was read: its values become the WHERE criteria of the update.
    // modified_ marks the fields to be written.
    original_ = rows_[current_];
    buffer_ = original_;
    modified_ = QVector<bool>(fieldNames_.size(), false);
    setState(DataSetState::Edit);
}

void DbQuery::insert() {
    checkActive();
    checkBrowseMode();
    // The new row is all nulls and lives only in buffer_; it joins rows_ only once post succeeds.
    original_ = QVector<QVariant>(fieldNames_.size());
    buffer_ = original_;
    modified_ = QVector<bool>(fieldNames_.size(), false);
    setState(DataSetState::Insert);
    emit recordChanged();
}

void DbQuery::cancel() {
    if (!isPending()) {
        return;
    }
    // rows_ was never touched by the edit, so dropping the buffers is enough to restore the row.
    buffer_.clear();
    original_.clear();
    modified_.clear();
    setState(DataSetState::Browse);
    emit recordChanged();
}

QStringList DbQuery::keyColumns() {
    // The engine is asked once per query; an empty answer is kept too, so a table without a key is
    // not asked again.
    if (!keyColumnsRead_) {
        keyColumns_ = requireEngine()->primaryKey(baseTable_);
        keyColumnsRead_ = true;
    }
    return keyColumns_;
}

QVector<int> DbQuery::keyOrAllFields() {
    QVector<int> fields;
    // If any key column is missing from the result, or there is no key, every field is used: key
    // (id, x) over fields (name, id) gives [0, 1], key (id) gives [1].
    for (const QString& column : keyColumns()) {
        const int index = fieldIndex(column);
        if (index < 0) {
            fields.clear();
            break;
        }
        fields << index;
    }
    if (fields.isEmpty()) {
        for (int i = 0; i < fieldNames_.size(); ++i) {
            fields << i;
        }
    }
    return fields;
}

void DbQuery::addCriteria(const QVector<int>& columns, QStringList& where,
                          QVariantList& values) const {
    for (int i : columns) {
        const QVariant& original = original_[i];
        // A null original gets IS NULL, since "= NULL" would match nothing; only non-null values
        // add a parameter, so values stays in step with the question marks.
        if (original.isNull()) {
            where << quoteIdentifier(fieldNames_[i]) + QStringLiteral(" IS NULL");
        } else {
            where << quoteIdentifier(fieldNames_[i]) + QStringLiteral(" = ?");
            values << original;
        }
    }
}

int DbQuery::runWrite(const QString& statement, const QVariantList& values) {
    requireEngine();
    int touched = 0;
    // The engine fills touched inside the callback that runNotified runs; the count of rows the
    // statement touched is returned.
    connection_->runNotified(statement,
                             [&](Engine& engine) { touched = engine.execute(statement, values); });
    return touched;
}

void DbQuery::post() {
    checkActive();
    if (!isPending()) {
        return;
    }
    // Checked before anything changes, so a query over a statement with no base table keeps its
    // pending row.
    if (baseTable_.isEmpty()) {
        throw DbError(QStringLiteral("%1: the rows of this statement cannot be written back.")
                          .arg(objectName()));
    }
    // The rows in memory change only once the write (and whatever the hook adds) succeeded:
    // a refused post leaves the data set exactly as it was, its row still pending.
    if (state_ == DataSetState::Insert) {
        QVector<QVariant> inserted;
        // inserted is filled inside the write, and rows_ grows only after writeThroughHook returns
        // without throwing.
        writeThroughHook({}, buffer_, [&] {
            StoredRow stored;
            inserted = postInsert(stored);
            return stored;
        });
        rows_.append(inserted);
        current_ = int(rows_.size()) - 1;
    } else if (modified_.contains(true)) {
        // Without any changed field nothing is written, yet the row still returns to browse below.
        writeThroughHook(rows_[current_], buffer_, [this] {
            postEdit();
            return StoredRow{};
        });
        rows_[current_] = buffer_;
    }
    buffer_.clear();
    original_.clear();
    modified_.clear();
    bof_ = eof_ = false;
    setState(DataSetState::Browse);
    emit recordChanged();
}

QVector<QVariant> DbQuery::postInsert(StoredRow& stored) {
    QStringList columns;
    QStringList markers;
    QVariantList values;
    for (int i = 0; i < fieldNames_.size(); ++i) {
        if (modified_[i]) {
            columns << quoteIdentifier(fieldNames_[i]);
            markers << QStringLiteral("?");
            // A null whose field type is known is sent as a typed null, so the parameter carries
            // that column's type. Only changed fields are listed; with none, the table's defaults
            // fill the row.
            values << (buffer_[i].isNull() && fieldTypes_.value(i).isValid()
                           ? QVariant(fieldTypes_[i])
                           : buffer_[i]);
        }
    }
    const QString table = quoteIdentifier(baseTable_);
    const QString statement = columns.isEmpty()
                                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(table, columns.join(QStringLiteral(", ")),
                                             markers.join(QStringLiteral(", ")));
    // The engine may reshape the insert text, and reports the identity value it produced.
    const QString sent = requireEngine()->insertText(statement);
    QVariant identity;
    connection_->runNotified(
        sent, [&](Engine& engine) { identity = engine.insertRow(baseTable_, sent, values); });
    return insertedRow(identity, stored);
}

// The new row as the database holds it (identity, defaults, the stored form of each value),
// read back by its key: by the key values it was given, or by the identity value the
// database reported for a one-column key it filled itself. Without either the row stays as
// it was sent.
QVector<QVariant> DbQuery::insertedRow(const QVariant& identity, StoredRow& stored) {
    const QStringList key = keyColumns();
    QStringList where;
    QVariantList values;
    for (const QString& column : key) {
        const int index = fieldIndex(column);
        // Each key column needs the value it was given, or the reported identity for a one-column
        // key: key (id) with id null and identity 7 gives "[id] = ?" with 7. Any other gap ends
        // the read-back.
        if (index >= 0 && !buffer_[index].isNull()) {
            where << quoteIdentifier(column) + QStringLiteral(" = ?");
            values << buffer_[index];
        } else if (key.size() == 1 && !identity.isNull()) {
            where << quoteIdentifier(column) + QStringLiteral(" = ?");
            values << identity;
        } else {
            return buffer_;
        }
    }
    // Empty only when the table has no key columns.
    if (where.isEmpty()) {
        return buffer_;
    }
    const QString statement =
        QStringLiteral("SELECT * FROM %1 WHERE %2")
            .arg(quoteIdentifier(baseTable_), where.join(QStringLiteral(" AND ")));
    ResultSet result;
    // The transaction is kept on failure: the insert already happened and must not be undone by
    // the read-back.
    try {
        connection_->runNotified(
            statement, [&](Engine& engine) { result = engine.select(statement, values); },
            DbConnection::AfterFailure::KeepTransaction);
    } catch (const DbError& e) {
        // The row is written: a failed read-back must not make a later post insert it again.
        qCDebug(lcDatabase) << objectName() << "could not read back its inserted row:" << e.text();
    }
    // No row or several rows cannot be told to be the inserted one.
    if (result.rows.size() != 1) {
        return buffer_;
    }
    stored = StoredRow{result.names, result.rows.first()};
    QVector<QVariant> row = buffer_;
    // Columns are matched by name; fields the table does not return keep the values that were
    // sent.
    for (int i = 0; i < fieldNames_.size(); ++i) {
        const int found = int(result.names.indexOf(fieldNames_[i]));
        if (found >= 0) {
            row[i] = result.rows.first()[found];
        }
    }
    return row;
}

// Criteria of a write-back: the key's original values (all comparable original values
// where the table has no key), plus the original values of the changed columns, so that
// a row that someone else changed or deleted is touched by no statement.
void DbQuery::postEdit() {
    QStringList sets;
    QVariantList values;
    QVector<int> changed;
    for (int i = 0; i < fieldNames_.size(); ++i) {
        if (modified_[i]) {
            sets << quoteIdentifier(fieldNames_[i]) + QStringLiteral(" = ?");
            values << (buffer_[i].isNull() && fieldTypes_.value(i).isValid()
                           ? QVariant(fieldTypes_[i])
                           : buffer_[i]);
            changed << i;
        }
    }
    if (sets.isEmpty()) {
        return;
    }
    // Key or all fields, then the changed fields; comparable_ counts a field it has no entry for
    // as comparable.
    QVector<int> criteria = keyOrAllFields();
    for (int i : changed) {
        if (!criteria.contains(i)) {
            criteria << i;
        }
    }
    QVector<int> usable;
    for (int i : criteria) {
        if (comparable_.value(i, true)) {
            usable << i;
        }
    }
    QStringList where;
    addCriteria(usable, where, values);
    if (where.isEmpty()) {
        throw DbError(QStringLiteral("%1: the row cannot be told apart from others for writing.")
                          .arg(objectName()));
    }
    const QString statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                  .arg(quoteIdentifier(baseTable_), sets.join(QStringLiteral(", ")),
                                       where.join(QStringLiteral(" AND ")));
    // No touched row throws, and post then leaves rows_ and the pending row as they were.
    if (runWrite(statement, values) == 0) {
        throw DbError(QStringLiteral("%1: the row to update was not found: it has been changed "
                                     "or deleted by another user since it was read.")
                          .arg(objectName()));
    }
}

void DbQuery::writeThroughHook(const QVector<QVariant>& before, const QVector<QVariant>& after,
                               const std::function<StoredRow()>& write) {
    // Without a hook the write runs directly; a hook gets the table, field names and the row
    // before and after, and runs the write itself.
    RowChangeHook* hook = connection_->rowChangeHook();
    if (!hook) {
        write();
        return;
    }
    hook->runWrite(*connection_, RowWrite{baseTable_, fieldNames_, before, after}, write);
}

void DbQuery::deleteRecord() {
    checkActive();
    // An unposted new row is never in the table, so deleting it only discards it.
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    // A pending edit is dropped first: the row is deleted as it was read.
    cancel();
    if (rows_.isEmpty() || current_ < 0) {
        throw DbError(QStringLiteral("%1: cannot delete from an empty dataset.").arg(objectName()));
    }
    if (baseTable_.isEmpty()) {
        throw DbError(
            QStringLiteral("%1: the rows of this statement cannot be deleted.").arg(objectName()));
    }
    // addCriteria reads original_, so it is set only for the criteria and cleared again before any
    // throw below.
    original_ = rows_[current_];
    QVector<int> criteria;
    for (int i : keyOrAllFields()) {
        if (comparable_.value(i, true)) {
            criteria << i;
        }
    }
    QStringList where;
    QVariantList values;
    addCriteria(criteria, where, values);
    original_.clear();
    if (where.isEmpty()) {
        throw DbError(QStringLiteral("%1: the row cannot be told apart from others for deleting.")
                          .arg(objectName()));
    }
    const QString statement =
        QStringLiteral("DELETE FROM %1 WHERE %2")
            .arg(quoteIdentifier(baseTable_), where.join(QStringLiteral(" AND ")));
    writeThroughHook(rows_[current_], {}, [&] {
        if (runWrite(statement, values) == 0) {
            throw DbError(QStringLiteral("%1: the row to delete was not found: it has been "
                                         "changed or deleted by another user since it was read.")
                              .arg(objectName()));
        }
        return StoredRow{};
    });
    // The cursor moves to the following row, or to the new last row when the last one was deleted:
    // 3 rows at current_ 2 become 2 rows at 1; an emptied set leaves -1.
    rows_.removeAt(current_);
    if (current_ >= rows_.size()) {
        current_ = int(rows_.size()) - 1;
    }
    eof_ = rows_.isEmpty() || eof_;
    bof_ = rows_.isEmpty() || bof_;
    emit recordChanged();
}

PendingWork DbQuery::pendingChange(const QString& what) const {
    if (!isPending()) {
        // Nothing pending: the work has a label but nothing to run.
        return {what, {}};
    }
    QVector<QPair<QString, QVariant>> fields;
    for (int i = 0; i < fieldNames_.size(); ++i) {
        if (modified_.value(i)) {
            fields.append({fieldNames_[i], buffer_[i]});
        }
    }
    // Copies are captured, not this query: the work runs later on a connection it is given,
    // through a new query of the same statement.
    const QStringList lines = sql_;
    const QVector<Param> params = params_;
    const QString name = objectName();
    return {what, [lines, params, fields, name](DbConnection& connection) {
                DbQuery query(&connection, name);
                query.sql_ = lines;
                query.params_ = params;
                query.open();
                // The replay opens the statement afresh, edits the row it is on (or inserts if it
                // read no rows), sets only the changed fields and posts them.
                query.edit();
                for (const auto& [field, value] : fields) {
                    query.fieldByName(field).setValue(value);
                }
                query.post();
            }};
}

}  // namespace qmad::db
