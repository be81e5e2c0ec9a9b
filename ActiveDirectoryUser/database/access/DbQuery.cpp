/*
 * Keeps a query's statement text and parameters, turns them into the engine's form and runs them
 * through the connection. Parameters live in params_ in the order they were first declared or set,
 * and are found by name through two caches: a case-folded index that is rebuilt whenever it falls
 * out of step with params_, and a map of exact spellings already resolved. bindCommand parses each
 * distinct text once and resolves every marker to a place in params_, redoing that resolution when
 * the parameter count changes; markerValue then converts each value. open() runs the bound
 * statement through runNotified, so the connection's signals and transaction check surround it,
 * then takes the result's columns and rows and makes the first row current.
 */
#include "DbQuery.h"

#include "DbConnection.h"
#include "DbError.h"
#include "Engine.h"

#include <QRegularExpression>
#include <limits>
#include <utility>

namespace qmad::db {

namespace {

// The table behind "SELECT * FROM T [WHERE ...|ORDER BY ...]", or "" when the statement
// reads anything else: only such a statement can write its rows back.
QString baseTableOf(const QString& text) {
    // Only a bare SELECT * of one table matches, optionally prefixed by dbo or [dbo], and followed
    // by nothing, a WHERE or an ORDER BY. For example "select * from [dbo].[Grant Rows] where k =
    // :k" gives "Grant Rows" and "SELECT * FROM dbo.Users ORDER BY Name" gives "Users", while
    // "SELECT a FROM T" or a join gives "".
    static const QRegularExpression single(
        QStringLiteral(
            R"(^\s*SELECT\s+\*\s+FROM\s+((?:(?:dbo|\[dbo\])\.)?)(\[[^\]]+\]|\w+)\s*(?:$|WHERE\b|ORDER\s+BY\b))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = single.match(text);
    if (!m.hasMatch()) {
        return {};
    }
    QString table = m.captured(2);
    // A bracketed capture holds at least one character between its brackets, so mid(1, size - 2)
    // keeps exactly the inner name.
    if (table.startsWith(u'[')) {
        table = table.mid(1, table.size() - 2);
    }
    return table;
}

}  // namespace

// ---- DbQuery: statement and parameters -------------------------------------------------

DbQuery::DbQuery(DbConnection* connection, const QString& componentName, QObject* parent)
    : QObject(parent), connection_(connection) {
    setObjectName(componentName);
    // Registering with the connection lets it close this query when the connection closes; the
    // destructor removes the entry so the connection's list does not keep a query that is gone.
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
    // Changing the text drops the open rows and any pending edit, because they belonged to the old
    // statement; the parameters stay.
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
    // An index equal to the line count appends, so lines can be filled in order. A larger index
    // throws before close(), which leaves the open rows as they were.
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
    // Each line, the last included, ends in CR LF: ["SELECT *", "FROM T"] gives "SELECT *\r\nFROM
    // T\r\n", and no lines give an empty text.
    QString text;
    for (const QString& line : sql_) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Parameter names ignore letter case. A statement may have many parameters (a multi-row
// insert), so they are found through an index rather than by walking the list.
const DbQuery::Param* DbQuery::findParam(const QString& name) const {
    if (const auto spelled = spelledIndex_.constFind(name); spelled != spelledIndex_.cend()) {
        return &params_[*spelled];
    }
    // The folded index counts as complete only when it holds one entry per parameter; otherwise it
    // is rebuilt from params_ in place order.
    if (paramIndex_.size() != params_.size()) {
        paramIndex_.clear();
        for (qsizetype i = 0; i < params_.size(); ++i) {
            paramIndex_.insert(params_[i].name.toCaseFolded(), i);
        }
    }
    const auto found = paramIndex_.constFind(name.toCaseFolded());
    if (found == paramIndex_.cend()) {
        return nullptr;
    }
    // The place is remembered under the caller's spelling, so the next lookup in that spelling
    // skips case folding.
    spelledIndex_.insert(name, *found);
    return &params_[*found];
}

DbQuery::Param* DbQuery::findParam(const QString& name) {
    return const_cast<Param*>(std::as_const(*this).findParam(name));
}

void DbQuery::declareParam(const QString& name, ParamType type, int size) {
    // Redeclaring a known name, in any letter case, changes its type and size but keeps its value.
    if (Param* p = findParam(name)) {
        p->type = type;
        p->size = size;
        return;
    }
    appendParam(Param{name, type, size, QVariant()});
}

void DbQuery::setParam(const QString& name, const QVariant& value) {
    if (Param* p = findParam(name)) {
        p->value = value;
        return;
    }
    // A name that is set before it is declared becomes a parameter typed from its value: an Int or
    // LongLong value makes it Integer, anything else makes it String, with size 0.
    const bool integer = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
    appendParam(Param{name, integer ? ParamType::Integer : ParamType::String, 0, value});
}

void DbQuery::setParamValue(qsizetype place, const QVariant& value) {
    if (place < 0 || place >= params_.size()) {
        throw DbError(QStringLiteral("%1: there is no parameter %2.").arg(objectName()).arg(place));
    }
    params_[place].value = value;
}

void DbQuery::appendParam(const Param& param) {
    // The new entry goes into the folded index only if that index was complete; an incomplete
    // index is left for findParam to rebuild whole.
    const bool indexed = paramIndex_.size() == params_.size();
    params_.append(param);
    if (indexed) {
        paramIndex_.insert(param.name.toCaseFolded(), params_.size() - 1);
    }
}

QVariant DbQuery::param(const QString& name) const {
    const Param* p = findParam(name);
    return p ? p->value : QVariant();
}

// The same text is often run again and again (a grant's read by key, a batch of history
// rows): its parse and the places of its parameters are kept until the text changes.
DbQuery::BoundStatement DbQuery::bindCommand(const QString& text) const {
    // A new text is parsed once, and the count is set to -1 so that its marker places are resolved
    // afresh below.
    if (text != parsedFrom_) {
        parsed_ = parseParameters(text);
        parsedFrom_ = text;
        parsedParamCount_ = -1;
    }
    // Marker places are recomputed whenever the parameter count differs from the count at the last
    // resolution, since a newly declared parameter may answer a marker that was -1 before. An
    // undeclared marker keeps -1 and throws only when its value is taken.
    if (parsedParamCount_ != params_.size()) {
        parsedParams_.clear();
        for (const QString& name : std::as_const(parsed_.paramNames)) {
            const Param* found = findParam(name);
            parsedParams_ << (found ? found - params_.constData() : -1);
        }
        parsedParamCount_ = params_.size();
    }
    BoundStatement bound{parsed_.text, {}};
    bound.values.reserve(parsed_.paramNames.size());
    // Values follow marker order, one per marker, so a name used twice in the text sends its value
    // twice.
    for (qsizetype marker = 0; marker < parsed_.paramNames.size(); ++marker) {
        bound.values << markerValue(parsed_.paramNames[marker], parsedParams_[marker]);
    }
    return bound;
}

// The value sent for a marker of the parameter `name`, found at `place` in params_.
QVariant DbQuery::markerValue(const QString& name, qsizetype place) const {
    if (place < 0) {
        throw DbError(
            QStringLiteral("%1: the parameter '%2' is not declared.").arg(objectName(), name));
    }
    const Param& param = params_[place];
    // An Integer parameter is sent as an int and NULL as a null int. Text is trimmed and then
    // parsed, so " 42 " sends 42, while "abc" or 3000000000 (beyond the int range) throws.
    if (param.type == ParamType::Integer) {
        if (param.value.isNull()) {
            return QVariant(QMetaType::fromType<int>());
        }
        bool ok = false;
        const qlonglong number = param.value.typeId() == QMetaType::QString
                                     ? param.value.toString().trimmed().toLongLong(&ok)
                                     : param.value.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max()) {
            throw DbError(QStringLiteral("%1: '%2' is not a valid value for the integer "
                                         "parameter '%3'.")
                              .arg(objectName(), param.value.toString(), name));
        }
        return QVariant(int(number));
    }
    // Any other parameter is sent as text, and NULL as a null string.
    return param.value.isNull() ? QVariant(QMetaType::fromType<QString>())
                                : QVariant(param.value.toString());
}

// ---- running ------------------------------------------------------------------------

Engine* DbQuery::requireEngine() const {
    // This check gives this query's own error for a missing or closed connection before anything
    // is sent.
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
    // Because the query is closed first, a failed select leaves it Inactive rather than still
    // showing the old rows.
    close();
    requireEngine();
    const QString text = commandText();
    const BoundStatement bound = bindCommand(text);
    ResultSet result;
    // runNotified raises the connection's signals around the select and lets its failure go on, so
    // nothing below runs when the select fails.
    connection_->runNotified(
        text, [&](Engine& engine) { result = engine.select(bound.text, bound.values); });

    fieldNames_ = result.names;
    fieldTypes_ = result.types;
    comparable_ = result.comparable;
    // Columns for which the engine reported no flag or size default to comparable and to -1, which
    // keeps both lists the same length as fieldNames_.
    comparable_.resize(fieldNames_.size(), true);
    fieldSizes_ = result.sizes;
    fieldSizes_.resize(fieldNames_.size(), -1);
    rows_ = std::move(result.rows);
    baseTable_ = baseTableOf(text);
    // The key columns are cleared and marked unread, because they belong to the table of the
    // previous statement.
    keyColumns_.clear();
    keyColumnsRead_ = false;
    // The first row is current when there is one. eof is set only for an empty result, while bof
    // starts true either way.
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    setState(DataSetState::Browse);
    emit recordChanged();
}

void DbQuery::close() {
    // The early return keeps a second close from emitting signals again; the text, the parameters
    // and their caches survive every close.
    if (state_ == DataSetState::Inactive) {
        return;
    }
    rows_.clear();
    fieldNames_.clear();
    fieldTypes_.clear();
    fieldSizes_.clear();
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
    // Unlike open, execSQL leaves the dataset's rows and state untouched.
    requireEngine();
    const QString text = commandText();
    const BoundStatement bound = bindCommand(text);
    connection_->runNotified(text,
                             [&](Engine& engine) { engine.execute(bound.text, bound.values); });
}

}  // namespace qmad::db
