/*
 * Holds a guarded pointer to one DbQuery and relays its stateChanged, recordChanged and
 * fieldChanged signals as dataChanged(), which is what makes every bound FieldLink re-read.
 * Controls read through hasRow() and fieldValue(), and write through startEdit() and writeField(),
 * which turn DbError exceptions into dataError() signals and a false result. setQuery() must drop
 * the old connections before attach() makes new ones.
 */
#include "DataSource.h"

#include "DbError.h"

namespace qmad::db {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

void DataSource::setQuery(DbQuery* query) {
    // Setting the same query again emits nothing and adds no duplicate connections.
    if (query_ == query)
        return;
    // The old query must no longer reach this object once it is replaced.
    for (auto* c : {&stateConn_, &recordConn_, &fieldConn_, &destroyedConn_})
        QObject::disconnect(*c);
    query_ = query;
    attach();
    // This is emitted for a null query too, so the bound controls clear.
    emit dataChanged();
}

void DataSource::attach() {
    if (!query_)
        return;
    stateConn_ = connect(query_, &DbQuery::stateChanged, this, &DataSource::dataChanged);
    recordConn_ = connect(query_, &DbQuery::recordChanged, this, &DataSource::dataChanged);
    fieldConn_ = connect(query_, &DbQuery::fieldChanged, this, &DataSource::dataChanged);
    // The query may die before us; the controls must then show nothing.
    destroyedConn_ = connect(query_, &QObject::destroyed, this, [this] {
        query_ = nullptr;
        emit dataChanged();
    });
}

bool DataSource::hasRow() const {
    if (!query_ || !query_->isActive())
        return false;
    // A new row being inserted counts as a row even when the result holds no records.
    if (query_->state() == DataSetState::Insert)
        return true;
    // Otherwise an open query with an empty result, or one positioned on no record, has no row.
    return query_->recordCount() > 0 && query_->recNo() >= 0;
}

QVariant DataSource::fieldValue(const QString& fieldName) const {
    if (!hasRow())
        return {};
    const int index = query_->fieldIndex(fieldName);
    if (index < 0)
        return {};
    return query_->value(index);
}

bool DataSource::startEdit(const QString& fieldName) {
    if (!query_ || !query_->isActive())
        return false;
    // The field is checked before edit(), so a wrong name never puts the row into editing.
    if (!fieldName.isEmpty() && query_->fieldIndex(fieldName) < 0) {
        emit dataError(tr("Field '%1' not found").arg(fieldName));
        return false;
    }
    // A row already being edited or inserted needs nothing started.
    if (query_->isPending())
        return true;
    try {
        query_->edit();
    } catch (const DbError& e) {
        emit dataError(e.text());
        return false;
    }
    // query_ is tested again because handlers of the signals edit() emits run before it returns
    // and may destroy the query. If edit() returns without the query pending, the result is false
    // with no dataError.
    return query_ && query_->isPending();
}

bool DataSource::writeField(const QString& fieldName, const QVariant& value) {
    if (!startEdit(fieldName))
        return false;
    try {
        // An error from fieldByName() or setValue() is reported the same way, and the row stays in
        // editing.
        query_->fieldByName(fieldName).setValue(value);
    } catch (const DbError& e) {
        emit dataError(e.text());
        return false;
    }
    return true;
}

}  // namespace qmad::db
