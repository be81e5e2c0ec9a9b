// Fields of a query's current row: reading and setting values by name or position.
#include "DbQuery.h"

#include "DbError.h"

#include <limits>

namespace qmad::db {

namespace {

// NULL reads as an empty QString, whatever type the null value carries.
QString asText(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

}  // namespace

// ---- Field ---------------------------------------------------------------------------

QString Field::name() const {
    // The range is checked because a Field keeps only a position, which may no longer exist after
    // the query is reopened with fewer columns.
    query_->checkIndex(index_);
    return query_->fieldNames_[index_];
}

QVariant Field::value() const {
    // Reading goes through the query, so a Field sees the pending buffer while editing and the
    // current row otherwise.
    return query_->value(index_);
}
bool Field::isNull() const {
    return value().isNull();
}
QString Field::asString() const {
    return asText(value());
}

int Field::asInteger() const {
    const QVariant v = value();
    // NULL and blank text both read as 0. Text is trimmed first, so " 7 " gives 7, while "7x" or
    // 2147483648 throws.
    if (v.isNull()) {
        return 0;
    }
    bool ok = false;
    qlonglong number = 0;
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.isEmpty()) {
            return 0;
        }
        number = text.toLongLong(&ok);
    } else {
        number = v.toLongLong(&ok);
    }
    if (!ok || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        throw DbError(QStringLiteral("'%1' is not a valid integer value for field '%2'.")
                          .arg(v.toString(), name()));
    }
    return int(number);
}

void Field::setValue(const QVariant& value) {
    query_->setValue(index_, value);
}
void Field::setAsString(const QString& value) {
    setValue(value);
}
void Field::setAsInteger(int value) {
    setValue(value);
}
void Field::clear() {
    setValue(QVariant());
}

// ---- fields -------------------------------------------------------------------------

int DbQuery::fieldIndex(const QString& name) const {
    // A linear search that returns the first name equal apart from letter case.
    for (int i = 0; i < fieldNames_.size(); ++i) {
        if (fieldNames_[i].compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void DbQuery::checkIndex(int index) const {
    if (index < 0 || index >= fieldNames_.size()) {
        throw DbError(
            QStringLiteral("%1: field index %2 out of range.").arg(objectName()).arg(index));
    }
}

Field DbQuery::field(int index) {
    checkIndex(index);
    return Field(this, index);
}

Field DbQuery::fieldByName(const QString& name) {
    // fieldIndex answers only valid positions or -1, so no further range check is needed.
    const int index = fieldIndex(name);
    if (index < 0) {
        throw DbError(QStringLiteral("%1: field '%2' not found.").arg(objectName(), name));
    }
    return Field(this, index);
}

QVariant DbQuery::value(int index) const {
    checkIndex(index);
    // While editing or inserting, the buffer holds the whole row, including fields not yet set.
    if (isPending()) {
        return buffer_[index];
    }
    // With no current row, as in an empty or closed result, a null value is returned instead of
    // throwing.
    if (current_ < 0 || current_ >= rows_.size()) {
        return {};
    }
    return rows_[current_][index];
}

void DbQuery::setValue(int index, const QVariant& value) {
    checkIndex(index);
    // Values can change only in Edit or Insert state. The field is marked modified, and
    // fieldChanged reports its position to listeners.
    if (!isPending()) {
        throw DbError(
            QStringLiteral("%1: the dataset is not in edit or insert mode.").arg(objectName()));
    }
    buffer_[index] = value;
    modified_[index] = true;
    emit fieldChanged(index);
}

}  // namespace qmad::db
