#include "DbQuery.h"

#include "DbConnection.h"
#include "DbError.h"
#include "Engine.h"
#include "LogCategories.h"
#include "RowChangeHook.h"
#include "StatementParams.h"

#include <QRegularExpression>
#include <limits>

namespace qmad::db {

namespace {

QString quoteIdentifier(const QString& name) {
    return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
}

// The table behind "SELECT * FROM T [WHERE ...|ORDER BY ...]", or "" when the statement
// reads anything else: only such a statement can write its rows back.
QString baseTableOf(const QString& text) {
    static const QRegularExpression single(
        QStringLiteral(
            R"(^\s*SELECT\s+\*\s+FROM\s+((?:(?:dbo|\[dbo\])\.)?)(\[[^\]]+\]|\w+)\s*(?:$|WHERE\b|ORDER\s+BY\b))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = single.match(text);
    if (!m.hasMatch()) {
        return {};
    }
    QString table = m.captured(2);
    if (table.startsWith(u'[')) {
        table = table.mid(1, table.size() - 2);
    }
    return table;
}

QString asText(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

}  // namespace

// ---- Field ---------------------------------------------------------------------------

QString Field::name() const {
    query_->checkIndex(index_);
    return query_->fieldNames_[index_];
}

QVariant Field::value() const {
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

// ---- DbQuery: statement and parameters -------------------------------------------------

DbQuery::DbQuery(DbConnection* connection, const QString& componentName, QObject* parent)
    : QObject(parent), connection_(connection) {
    setObjectName(componentName);
    if (connection_) {
        connection_->attach(this);
    }
}

DbQuery::~DbQuery() {
    if (connection_) {
        connection_->detach(this);
    }
}

void DbQuery::setSql(const QStringList& lines) {
    close();
    sql_ = lines;
}

void DbQuery::clearSql() {
    setSql({});
}

void DbQuery::addSql(const QString& line) {
    close();
    sql_ << line;
}

void DbQuery::setSqlLine(int index, const QString& line) {
    if (index < 0 || index > sql_.size()) {
        throw DbError(
            QStringLiteral("%1: statement line %2 out of range.").arg(objectName()).arg(index));
    }
    close();
    if (index == sql_.size()) {
        sql_ << line;
    } else {
        sql_[index] = line;
    }
}

QString DbQuery::commandText() const {
    QString text;
    for (const QString& line : sql_) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

void DbQuery::declareParam(const QString& name, ParamType type, int size) {
    for (Param& p : params_) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.type = type;
            p.size = size;
            return;
        }
    }
    params_.append(Param{name, type, size, QVariant()});
}

void DbQuery::setParam(const QString& name, const QVariant& value) {
    for (Param& p : params_) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    }
    const bool integer = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
    params_.append(Param{name, integer ? ParamType::Integer : ParamType::String, 0, value});
}

QVariant DbQuery::param(const QString& name) const {
    for (const Param& p : params_) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            return p.value;
        }
    }
    return {};
}

QVariantList DbQuery::bindValues(const QStringList& names) const {
    QVariantList values;
    for (const QString& name : names) {
        const Param* found = nullptr;
        for (const Param& p : params_) {
            if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
                found = &p;
                break;
            }
        }
        if (!found) {
            throw DbError(
                QStringLiteral("%1: the parameter '%2' is not declared.").arg(objectName(), name));
        }
        if (found->type == ParamType::Integer) {
            if (found->value.isNull()) {
                values << QVariant(QMetaType::fromType<int>());
                continue;
            }
            bool ok = false;
            const qlonglong number = found->value.typeId() == QMetaType::QString
                                         ? found->value.toString().trimmed().toLongLong(&ok)
                                         : found->value.toLongLong(&ok);
            if (!ok || number < std::numeric_limits<int>::min() ||
                number > std::numeric_limits<int>::max()) {
                throw DbError(QStringLiteral("%1: '%2' is not a valid value for the integer "
                                             "parameter '%3'.")
                                  .arg(objectName(), found->value.toString(), name));
            }
            values << QVariant(int(number));
        } else {
            values << (found->value.isNull() ? QVariant(QMetaType::fromType<QString>())
                                             : QVariant(found->value.toString()));
        }
    }
    return values;
}

// ---- running ------------------------------------------------------------------------

Engine* DbQuery::requireEngine() const {
    if (!connection_ || !connection_->engine()) {
        throw DbError(QStringLiteral("%1: the connection is closed.").arg(objectName()));
    }
    return connection_->engine();
}

void DbQuery::checkActive() const {
    if (state_ == DataSetState::Inactive) {
        throw DbError(QStringLiteral("%1: cannot perform this operation on a closed dataset.")
                          .arg(objectName()));
    }
}

void DbQuery::setState(DataSetState s) {
    if (state_ != s) {
        state_ = s;
        emit stateChanged(s);
    }
}

void DbQuery::open() {
    close();
    Engine* engine = requireEngine();
    const QString text = commandText();
    const ParsedStatement parsed = parseParameters(text);
    const QVariantList values = bindValues(parsed.paramNames);
    ResultSet result;
    connection_->notifyWillExecute(text);
    try {
        result = engine->select(parsed.text, values);
    } catch (...) {
        connection_->notifyExecuteComplete(text);
        connection_->checkTransaction();
        throw;
    }
    connection_->notifyExecuteComplete(text);

    fieldNames_ = result.names;
    fieldTypes_ = result.types;
    comparable_ = result.comparable;
    comparable_.resize(fieldNames_.size(), true);
    fieldSizes_ = result.sizes;
    fieldSizes_.resize(fieldNames_.size(), -1);
    rows_ = std::move(result.rows);
    baseTable_ = baseTableOf(text);
    keyColumns_.clear();
    keyColumnsRead_ = false;
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    setState(DataSetState::Browse);
    emit recordChanged();
}

void DbQuery::close() {
    if (state_ == DataSetState::Inactive) {
        return;
    }
    rows_.clear();
    fieldNames_.clear();
    fieldTypes_.clear();
    comparable_.clear();
    buffer_.clear();
    original_.clear();
    modified_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    setState(DataSetState::Inactive);
    emit recordChanged();
}

void DbQuery::execSQL() {
    Engine* engine = requireEngine();
    const QString text = commandText();
    const ParsedStatement parsed = parseParameters(text);
    const QVariantList values = bindValues(parsed.paramNames);
    connection_->notifyWillExecute(text);
    try {
        engine->execute(parsed.text, values);
    } catch (...) {
        connection_->notifyExecuteComplete(text);
        connection_->checkTransaction();
        throw;
    }
    connection_->notifyExecuteComplete(text);
}

// ---- navigation ---------------------------------------------------------------------

int DbQuery::recordCount() const {
    return state_ == DataSetState::Inactive ? 0 : int(rows_.size());
}

bool DbQuery::eof() const {
    return state_ == DataSetState::Inactive || eof_;
}
bool DbQuery::bof() const {
    return state_ == DataSetState::Inactive || bof_;
}

void DbQuery::checkBrowseMode() {
    if (isPending()) {
        if (modified_.contains(true)) {
            post();
        } else {
            cancel();
        }
    }
}

void DbQuery::first() {
    checkActive();
    checkBrowseMode();
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    emit recordChanged();
}

void DbQuery::last() {
    checkActive();
    checkBrowseMode();
    current_ = int(rows_.size()) - 1;
    bof_ = rows_.isEmpty();
    eof_ = true;
    emit recordChanged();
}

void DbQuery::next() {
    checkActive();
    checkBrowseMode();
    if (current_ + 1 < rows_.size()) {
        ++current_;
        bof_ = false;
        eof_ = false;
        emit recordChanged();
    } else {
        eof_ = true;
    }
}

void DbQuery::prior() {
    checkActive();
    checkBrowseMode();
    if (current_ > 0) {
        --current_;
        bof_ = false;
        eof_ = false;
        emit recordChanged();
    } else {
        bof_ = true;
    }
}

bool DbQuery::locate(const QString& fieldName, const QString& value) {
    checkActive();
    checkBrowseMode();
    const int index = fieldIndex(fieldName);
    if (index < 0) {
        throw DbError(QStringLiteral("%1: field '%2' not found.").arg(objectName(), fieldName));
    }
    for (int row = 0; row < rows_.size(); ++row) {
        const QVariant& v = rows_[row][index];
        if (!v.isNull() && v.toString().compare(value, Qt::CaseInsensitive) == 0) {
            current_ = row;
            bof_ = eof_ = false;
            emit recordChanged();
            return true;
        }
    }
    return false;
}

// ---- fields -------------------------------------------------------------------------

int DbQuery::fieldIndex(const QString& name) const {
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
    const int index = fieldIndex(name);
    if (index < 0) {
        throw DbError(QStringLiteral("%1: field '%2' not found.").arg(objectName(), name));
    }
    return Field(this, index);
}

QVariant DbQuery::value(int index) const {
    checkIndex(index);
    if (isPending()) {
        return buffer_[index];
    }
    if (current_ < 0 || current_ >= rows_.size()) {
        return {};
    }
    return rows_[current_][index];
}

void DbQuery::setValue(int index, const QVariant& value) {
    checkIndex(index);
    if (!isPending()) {
        throw DbError(
            QStringLiteral("%1: the dataset is not in edit or insert mode.").arg(objectName()));
    }
    buffer_[index] = value;
    modified_[index] = true;
    emit fieldChanged(index);
}

// ---- row states ---------------------------------------------------------------------

void DbQuery::edit() {
    checkActive();
    if (isPending()) {
        return;
    }
    if (rows_.isEmpty()) {
        insert();
        return;
    }
    original_ = rows_[current_];
    buffer_ = original_;
    modified_ = QVector<bool>(fieldNames_.size(), false);
    setState(DataSetState::Edit);
}

void DbQuery::insert() {
    checkActive();
    checkBrowseMode();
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
    buffer_.clear();
    original_.clear();
    modified_.clear();
    setState(DataSetState::Browse);
    emit recordChanged();
}

QStringList DbQuery::keyColumns() {
    if (!keyColumnsRead_) {
        keyColumns_ = requireEngine()->primaryKey(baseTable_);
        keyColumnsRead_ = true;
    }
    return keyColumns_;
}

void DbQuery::addCriteria(const QVector<int>& columns, QStringList& where,
                          QVariantList& values) const {
    for (int i : columns) {
        const QVariant& original = original_[i];
        if (original.isNull()) {
            where << quoteIdentifier(fieldNames_[i]) + QStringLiteral(" IS NULL");
        } else {
            where << quoteIdentifier(fieldNames_[i]) + QStringLiteral(" = ?");
            values << original;
        }
    }
}

int DbQuery::runWrite(const QString& statement, const QVariantList& values) {
    Engine* engine = requireEngine();
    connection_->notifyWillExecute(statement);
    int touched = 0;
    try {
        touched = engine->execute(statement, values);
    } catch (...) {
        connection_->notifyExecuteComplete(statement);
        connection_->checkTransaction();
        throw;
    }
    connection_->notifyExecuteComplete(statement);
    return touched;
}

void DbQuery::post() {
    checkActive();
    if (!isPending()) {
        return;
    }
    if (baseTable_.isEmpty()) {
        throw DbError(QStringLiteral("%1: the rows of this statement cannot be written back.")
                          .arg(objectName()));
    }
    // The rows in memory change only once the write (and whatever the hook adds) succeeded:
    // a refused post leaves the data set exactly as it was, its row still pending.
    if (state_ == DataSetState::Insert) {
        QVector<QVariant> inserted;
        writeThroughHook({}, buffer_, [&] { inserted = postInsert(); });
        rows_.append(inserted);
        current_ = int(rows_.size()) - 1;
    } else if (modified_.contains(true)) {
        writeThroughHook(rows_[current_], buffer_, [this] { postEdit(); });
        rows_[current_] = buffer_;
    }
    buffer_.clear();
    original_.clear();
    modified_.clear();
    bof_ = eof_ = false;
    setState(DataSetState::Browse);
    emit recordChanged();
}

QVector<QVariant> DbQuery::postInsert() {
    QStringList columns;
    QStringList markers;
    QVariantList values;
    for (int i = 0; i < fieldNames_.size(); ++i) {
        if (modified_[i]) {
            columns << quoteIdentifier(fieldNames_[i]);
            markers << QStringLiteral("?");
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
    Engine* engine = requireEngine();
    const QString sent = engine->insertText(statement);
    connection_->notifyWillExecute(sent);
    QVariant identity;
    try {
        identity = engine->insertRow(baseTable_, sent, values);
    } catch (...) {
        connection_->notifyExecuteComplete(sent);
        connection_->checkTransaction();
        throw;
    }
    connection_->notifyExecuteComplete(sent);
    return insertedRow(identity);
}

// The new row as the database holds it (identity, defaults, the stored form of each value),
// read back by its key: by the key values it was given, or by the identity value the
// database reported for a one-column key it filled itself. Without either the row stays as
// it was sent.
QVector<QVariant> DbQuery::insertedRow(const QVariant& identity) {
    const QStringList key = keyColumns();
    QStringList where;
    QVariantList values;
    for (const QString& column : key) {
        const int index = fieldIndex(column);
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
    if (where.isEmpty()) {
        return buffer_;
    }
    const QString statement =
        QStringLiteral("SELECT * FROM %1 WHERE %2")
            .arg(quoteIdentifier(baseTable_), where.join(QStringLiteral(" AND ")));
    connection_->notifyWillExecute(statement);
    ResultSet result;
    try {
        result = requireEngine()->select(statement, values);
    } catch (const DbError& e) {
        // The row is written: a failed read-back must not make a later post insert it again.
        qCDebug(lcDatabase) << objectName() << "could not read back its inserted row:" << e.text();
    }
    connection_->notifyExecuteComplete(statement);
    if (result.rows.size() != 1) {
        return buffer_;
    }
    QVector<QVariant> row = buffer_;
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
    QVector<int> criteria;
    const QStringList key = keyColumns();
    for (const QString& column : key) {
        const int index = fieldIndex(column);
        if (index < 0) {
            criteria.clear();
            break;
        }
        criteria << index;
    }
    if (criteria.isEmpty()) {
        for (int i = 0; i < fieldNames_.size(); ++i) {
            criteria << i;
        }
    }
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
    if (runWrite(statement, values) == 0) {
        throw DbError(QStringLiteral("%1: the row to update was not found: it has been changed "
                                     "or deleted by another user since it was read.")
                          .arg(objectName()));
    }
}

void DbQuery::writeThroughHook(const QVector<QVariant>& before, const QVector<QVariant>& after,
                               const std::function<void()>& write) {
    RowChangeHook* hook = connection_->rowChangeHook();
    if (!hook) {
        write();
        return;
    }
    hook->runWrite(*connection_, RowWrite{baseTable_, fieldNames_, before, after}, write);
}

void DbQuery::deleteRecord() {
    checkActive();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    cancel();
    if (rows_.isEmpty() || current_ < 0) {
        throw DbError(QStringLiteral("%1: cannot delete from an empty dataset.").arg(objectName()));
    }
    if (baseTable_.isEmpty()) {
        throw DbError(
            QStringLiteral("%1: the rows of this statement cannot be deleted.").arg(objectName()));
    }
    original_ = rows_[current_];
    QVector<int> criteria;
    for (const QString& column : keyColumns()) {
        const int index = fieldIndex(column);
        if (index < 0) {
            criteria.clear();
            break;
        }
        criteria << index;
    }
    if (criteria.isEmpty()) {
        for (int i = 0; i < fieldNames_.size(); ++i) {
            if (comparable_.value(i, true)) {
                criteria << i;
            }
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
    });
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
        return {what, {}};
    }
    QVector<QPair<QString, QVariant>> fields;
    for (int i = 0; i < fieldNames_.size(); ++i) {
        if (modified_.value(i)) {
            fields.append({fieldNames_[i], buffer_[i]});
        }
    }
    const QStringList lines = sql_;
    const QVector<Param> params = params_;
    const QString name = objectName();
    return {what, [lines, params, fields, name](DbConnection& connection) {
                DbQuery query(&connection, name);
                query.sql_ = lines;
                query.params_ = params;
                query.open();
                query.edit();
                for (const auto& [field, value] : fields) {
                    query.fieldByName(field).setValue(value);
                }
                query.post();
            }};
}

}  // namespace qmad::db
