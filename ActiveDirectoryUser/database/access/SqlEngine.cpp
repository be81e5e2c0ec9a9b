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
QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("qmad-db-%1").arg(++counter);
}
}  // namespace

QString SqlEngine::errorText(const QSqlError& error) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

SqlEngine::SqlEngine(const QString& driver) : name_(uniqueConnectionName()) {
    db_ = QSqlDatabase::addDatabase(driver, name_);
    if (!db_.isValid()) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw DbError(QStringLiteral("The database driver %1 is not available.").arg(driver));
    }
}

SqlEngine::~SqlEngine() {
    if (db_.isOpen()) {
        db_.rollback();
        db_.close();
    }
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void SqlEngine::openDatabase() {
    if (!db_.open()) {
        throw DbError(errorText(db_.lastError()));
    }
}

QSqlQuery SqlEngine::run(const QString& statement, const QVariantList& params) {
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    bool ok = false;
    if (params.isEmpty()) {
        ok = query.exec(statement);
    } else {
        ok = query.prepare(statement);
        if (ok) {
            for (const QVariant& value : params) {
                query.addBindValue(value);
            }
            ok = query.exec();
        }
    }
    // The text only: parameter values (stored texts among them) are never logged.
    qCDebug(lcDatabase).noquote() << (ok ? "ran" : "failed") << "in" << timer.elapsed()
                                  << "ms:" << QString(statement).simplified().left(200);
    if (!ok) {
        throw DbError(errorText(query.lastError()));
    }
    return query;
}

QVector<int> SqlEngine::textLengths(const QSqlQuery& query, int columns) const {
    const QSqlRecord record = query.record();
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
    if (query.lastError().isValid()) {
        throw DbError(errorText(query.lastError()));
    }
    return result;
}

ResultSet SqlEngine::select(const QString& tsql, const QVariantList& params) {
    QSqlQuery query = run(tsql, params);
    if (!query.isSelect()) {
        throw DbError(QStringLiteral("The statement returns no rows."));
    }
    return readAll(query);
}

int SqlEngine::execute(const QString& tsql, const QVariantList& params) {
    QSqlQuery query = run(tsql, params);
    return query.numRowsAffected();
}

QStringList SqlEngine::primaryKey(const QString& table) {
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
