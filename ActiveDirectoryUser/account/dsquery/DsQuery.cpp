/*
 * Implements a static row cursor over one run of a dialect query. open() parses the command text,
 * runs it once through the connection, and keeps every row in memory together with the select
 * list's names. field() reads the current row by select-list index, and fieldByName() maps a name
 * to that index. DsField hands the values out as one string or as an array.
 */
#include "DsQuery.h"

#include "DsConnection.h"
#include "DsDialect.h"
#include "DsError.h"

namespace qmad::dsquery {

QString DsField::asString() const {
    // A missing attribute reads as an empty string, and isNull() tells it apart from an empty
    // value. More than one value throws.
    if (values_.size() > 1)
        throw DsError(
            QStringLiteral("The field %1 holds several values; read it as an array.").arg(name_));
    return values_.isEmpty() ? QString() : values_.first();
}

DsArray DsField::asArray() const {
    // Requires at least one value, so highBound() is never below 0.
    if (values_.isEmpty())
        throw DsError(QStringLiteral("The field %1 holds no value.").arg(name_));
    return DsArray(values_);
}

DsQuery::DsQuery(DsConnection* connection, QObject* parent)
    : QObject(parent), connection_(connection) {}

void DsQuery::open() {
    // Closing first means a failing open() leaves the query inactive, with no rows left from an
    // earlier run.
    close();
    if (!connection_)
        throw DsError(QStringLiteral("The query has no connection."));
    const DsStatement statement = ParseDsStatement(commandText());
    // names_ and active_ are set only after execute() returns, so a thrown error leaves the query
    // closed.
    rows_ = connection_->execute(statement);
    names_ = statement.attributes;
    current_ = 0;
    active_ = true;
}

void DsQuery::close() {
    rows_.clear();
    names_.clear();
    current_ = 0;
    active_ = false;
}

void DsQuery::next() {
    // Stops at rows_.size(), the eof position.
    if (current_ < rows_.size())
        ++current_;
}

DsField DsQuery::field(int index) const {
    if (!active_ || index < 0 || index >= names_.size())
        throw DsError(QStringLiteral("The query has no field %1.").arg(index));
    // Past the last row the field has no values instead of throwing; only an index outside the
    // select list throws.
    const QStringList values =
        current_ < rows_.size() ? rows_.at(current_).value(index) : QStringList();
    return DsField(names_.at(index), values);
}

DsField DsQuery::fieldByName(const QString& name) const {
    // Names are compared without case, and the first match wins when the select list repeats a
    // name.
    for (int i = 0; i < names_.size(); ++i)
        if (names_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return field(i);
    throw DsError(QStringLiteral("The query has no field %1.").arg(name));
}

}  // namespace qmad::dsquery
