/*
 * Shared Qt SQL layer for the engines: each engine owns a connection registered under a unique
 * name and runs every statement through run(). run() executes a statement without parameters
 * directly, and prepares one with parameters, possibly reusing a query held in the recently-used
 * cache. It wraps the outcome in a RanQuery, whose destruction finishes the query. select() and
 * execute() build on run(), and readAll() copies all rows plus per-column names, types and sizes
 * into a ResultSet. Every driver failure becomes a DbError carrying the driver's text, and kept
 * statements are dropped before the connection is rolled back, closed and removed.
 */
#include "SqlEngine.h"

#include "DbError.h"
#include "LogCategories.h"

#include <QElapsedTimer>

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

namespace qmad::db {

namespace {
// One atomic counter serves every engine, so engines made on different threads still get distinct
// names; the pre-increment makes the first name qmad-db-1.
QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("qmad-db-%1").arg(++counter);
}
}  // namespace

QString SqlEngine::errorText(const QSqlError& error) {
    // Trimmed first, so a driver text of only whitespace also falls back to the fixed message.
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

SqlEngine::SqlEngine(const QString& driver) : name_(uniqueConnectionName()) {
    db_ = QSqlDatabase::addDatabase(driver, name_);
    if (!db_.isValid()) {
        // The invalid connection is still registered under name_, so the handle is released before
        // removeDatabase; the name is freed here because the destructor will not run after the
        // throw.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw DbError(QStringLiteral("The database driver %1 is not available.").arg(driver));
    }
}

SqlEngine::~SqlEngine() {
    // Kept queries refer to the connection, so they are dropped first; an open transaction is
    // rolled back, never committed.
    forgetPreparedStatements();
    if (db_.isOpen()) {
        db_.rollback();
        db_.close();
    }
    // The handle is reset before removeDatabase so that no copy of the named connection is left in
    // use.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void SqlEngine::openDatabase() {
    if (!db_.open()) {
        throw DbError(errorText(db_.lastError()));
    }
}

void SqlEngine::keepPreparedStatements(int count) {
    forgetPreparedStatements();
    prepared_ = RecentlyUsed<std::shared_ptr<QSqlQuery>>(count);
}

void SqlEngine::forgetPreparedStatements() {
    prepared_.clear();
}

// The kept statement where there is one; else a new one, kept while reuse is on.
std::shared_ptr<QSqlQuery> SqlEngine::preparedQuery(const QString& statement, bool& ok) {
    if (const auto* kept = prepared_.find(statement)) {
        ok = true;
        return *kept;
    }
    auto query = std::make_shared<QSqlQuery>(db_);
    query->setForwardOnly(true);
    // A statement that fails to prepare is not kept, so the next call prepares it again.
    ok = query->prepare(statement);
    if (ok && prepared_.keepsAny()) {
        prepared_.keep(statement, query);
    }
    return query;
}

SqlEngine::RanQuery SqlEngine::run(const QString& statement, const QVariantList& params) {
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    std::shared_ptr<QSqlQuery> query;
    // A statement without parameters is executed directly and never cached, so every call parses
    // it anew.
    if (params.isEmpty()) {
        query = std::make_shared<QSqlQuery>(db_);
        query->setForwardOnly(true);
        ok = query->exec(statement);
    } else {
        query = preparedQuery(statement, ok);
        if (ok) {
            for (const QVariant& value : params) {
                query->addBindValue(value);
            }
            ok = query->exec();
        }
    }
    // Wrapped before the error check so that a failed query is still finished when the exception
    // unwinds and ran is destroyed.
    RanQuery ran(query);
    logRun(ok, timer.elapsed(), statement);
    if (!ok) {
        throw DbError(errorText(query->lastError()));
    }
    return ran;
}

void SqlEngine::logRun(bool ok, qint64 ms, const QString& statement) {
    // The text only: parameter values (stored texts among them) are never logged.
    qCDebug(lcDatabase).noquote() << (ok ? "ran" : "failed") << "in" << ms
                                  << "ms:" << QString(statement).simplified().left(200);
}

QVector<int> SqlEngine::textLengths(const QSqlQuery& query, int columns) const {
    const QSqlRecord record = query.record();
    // Only text columns reported with a length from 1 to 8000 count as sized: a varchar(50) column
    // gives 50, while a length of -1 or one above 8000 stays -1.
    QVector<int> lengths(columns, -1);
    for (int i = 0; i < columns && i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        if (field.metaType().id() == QMetaType::QString && field.length() > 0 &&
            field.length() <= 8000) {
            lengths[i] = field.length();
        }
    }
    return lengths;
}

ResultSet SqlEngine::readAll(QSqlQuery& query) const {
    ResultSet result;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        result.names << record.fieldName(i);
        const QSqlField field = record.field(i);
        result.types << field.metaType();
        // text/ntext/image columns cannot be compared with "=" on SQL Server.
        result.comparable << !(field.metaType().id() == QMetaType::QByteArray ||
                               field.length() > 8000);
    }
    result.sizes = textLengths(query, record.count());
    while (query.next()) {
        QVector<QVariant> row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i) {
            row << query.value(i);
        }
        result.rows << row;
    }
    // A fetch error ends the next() loop just like the end of the rows; only lastError tells them
    // apart, so a partial read is not returned.
    if (query.lastError().isValid()) {
        throw DbError(errorText(query.lastError()));
    }
    return result;
}

ResultSet SqlEngine::select(const QString& tsql, const QVariantList& params) {
    const RanQuery query = run(tsql, params);
    // A statement that runs but yields no result set, such as an UPDATE, is refused here rather
    // than returning an empty ResultSet.
    if (!query->isSelect()) {
        throw DbError(QStringLiteral("The statement returns no rows."));
    }
    return readAll(*query);
}

int SqlEngine::execute(const QString& tsql, const QVariantList& params) {
    // The count is whatever the driver reports; the temporary RanQuery finishes the query once the
    // count is read.
    return run(tsql, params)->numRowsAffected();
}

QStringList SqlEngine::primaryKey(const QString& table) {
    // An empty list comes back when the table has no primary key or the driver cannot report one.
    const QSqlIndex index = db_.primaryIndex(table);
    QStringList columns;
    for (int i = 0; i < index.count(); ++i) {
        columns << index.fieldName(i);
    }
    return columns;
}

void SqlEngine::beginTransaction() {
    if (!db_.transaction()) {
        throw DbError(errorText(db_.lastError()));
    }
}

void SqlEngine::commitTransaction() {
    if (!db_.commit()) {
        throw DbError(errorText(db_.lastError()));
    }
}

void SqlEngine::rollbackTransaction() {
    if (!db_.rollback()) {
        throw DbError(errorText(db_.lastError()));
    }
}

}  // namespace qmad::db
