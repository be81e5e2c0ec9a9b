/*
 * Wraps the SQLite C API for one prepared statement. The constructor prepares it, the bind
 * overloads turn Qt values into SQLite types, next() steps through the rows, and text() and
 * integer() read columns of the current row. Text parameters are bound from per-position UTF-8
 * buffers the object owns, so SQLite reads them without copying. Any SQLite result other than
 * success becomes a DbError with the connection's message. Two helpers take the native sqlite3 and
 * sqlite3_stmt handles out of Qt's SQLite driver objects.
 */
#include "SqliteStatement.h"

#include "DbError.h"
#include "Utf8Buffer.h"

#include <sqlite3.h>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

namespace qmad::db {

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql, bool kept) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    // The byte length is passed so SQLite need not search for a terminator, and the persistent
    // flag is set only for kept statements; on failure statement_ stays null.
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()),
                           kept ? SQLITE_PREPARE_PERSISTENT : 0, &statement_,
                           nullptr) != SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

SqliteStatement::~SqliteStatement() {
    // Finalizing a null statement is a no-op in SQLite, so a failed prepare leaves nothing to
    // free.
    sqlite3_finalize(statement_);
}

namespace {

bool isNullValue(const QVariant& value) {
    if (value.isNull()) {
        return true;
    }
    // Besides a null QVariant, a null QString or QByteArray and an invalid date or time count as
    // NULL; QVariant(QString()) binds NULL, while QVariant(QString("")) binds an empty text.
    switch (value.typeId()) {
        case QMetaType::QString:
            return static_cast<const QString*>(value.constData())->isNull();
        case QMetaType::QByteArray:
            return static_cast<const QByteArray*>(value.constData())->isNull();
        case QMetaType::QDateTime:
            return !static_cast<const QDateTime*>(value.constData())->isValid();
        case QMetaType::QDate:
            return static_cast<const QDate*>(value.constData())->isNull();
        case QMetaType::QTime:
            return static_cast<const QTime*>(value.constData())->isNull();
        default:
            return false;
    }
}

}  // namespace

// As UTF-8, the databases' own encoding: SQLite need not convert it.
int SqliteStatement::bindText(int position, QStringView text) {
    // Positions start at 1, and a lower one is refused before texts_ is indexed.
    if (position < 1) {
        return SQLITE_RANGE;
    }
    // The buffers grow to the highest position seen; binding position 3 first creates three
    // buffers.
    if (texts_.size() < size_t(position)) {
        texts_.resize(size_t(position));
    }
    QByteArray& utf8 = texts_[size_t(position) - 1];
    setUtf8(utf8, text);
    // A null pointer would bind NULL: an empty text has its own.
    return sqlite3_bind_text(statement_, position, utf8.isNull() ? "" : utf8.constData(),
                             int(utf8.size()), SQLITE_STATIC);
}

void SqliteStatement::check(int rc) const {
    if (rc != SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
    }
}

void SqliteStatement::bind(int position, const QString& text) {
    check(bindText(position, text));
}

void SqliteStatement::bind(int position, const QVariant& value) {
    int rc = SQLITE_OK;
    // NULL is decided before the type, so a null value of any type binds NULL.
    if (isNullValue(value)) {
        rc = sqlite3_bind_null(statement_, position);
    } else {
        switch (value.typeId()) {
            case QMetaType::QByteArray: {
                const auto* bytes = static_cast<const QByteArray*>(value.constData());
                // Blobs are copied by SQLite, since the bytes belong to the QVariant and not to
                // this object.
                rc = sqlite3_bind_blob(statement_, position, bytes->constData(), int(bytes->size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Int:
            // A bool binds as 0 or 1.
            case QMetaType::Bool:
                rc = sqlite3_bind_int(statement_, position, value.toInt());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(statement_, position, value.toDouble());
                break;
            case QMetaType::UInt:
            // UInt goes to int64 because its values above INT_MAX would not fit a 32-bit int.
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(statement_, position, value.toLongLong());
                break;
            case QMetaType::QDateTime:
                rc = bindText(position, value.toDateTime().toString(Qt::ISODateWithMs));
                break;
            case QMetaType::QTime:
                // Bound as text with milliseconds: a time 7 ms past 13:05:09 becomes
                // "13:05:09.007".
                rc = bindText(position, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
                break;
            case QMetaType::QString:
                rc = bindText(position, *static_cast<const QString*>(value.constData()));
                break;
            default:
                // QDate and any other type bind the text QVariant::toString() gives.
                rc = bindText(position, value.toString());
                break;
        }
    }
    check(rc);
}

int SqliteStatement::parameterCount() const {
    return sqlite3_bind_parameter_count(statement_);
}

void SqliteStatement::reset() {
    // The return code is ignored; sqlite3_reset repeats the last step's error, which next() has
    // already thrown.
    sqlite3_reset(statement_);
}

bool SqliteStatement::next() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    // Any other result, such as SQLITE_BUSY or a constraint failure, throws with the connection's
    // message.
    if (rc != SQLITE_DONE) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    return false;
}

QString SqliteStatement::text(int column) const {
    const auto* utf16 = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    // Read as UTF-16 so the QString is built directly; the byte count is halved to give QChar
    // units, and a NULL column yields a null pointer and so a null QString.
    return utf16 ? QString::fromUtf16(utf16, sqlite3_column_bytes16(statement_, column) / 2)
                 : QString();
}

qint64 SqliteStatement::integer(int column) const {
    // SQLite converts here: NULL reads as 0, and text is converted by its own numeric rules.
    return sqlite3_column_int64(statement_, column);
}

namespace {

// Qt hands out a driver's native handles as a QVariant holding a pointer of the named type.
template <typename Handle>
Handle* nativeHandle(const QVariant& handle, const char* typeName) {
    // The type name is checked first so a handle from another driver is never reinterpreted; such
    // a handle yields nullptr.
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0) {
        return nullptr;
    }
    return *static_cast<Handle* const*>(handle.constData());
}

}  // namespace

sqlite3* sqliteHandle(const QSqlDatabase& database) {
    // Null when the connection has no driver or its handle is not a sqlite3 pointer.
    return database.driver() ? nativeHandle<sqlite3>(database.driver()->handle(), "sqlite3*")
                             : nullptr;
}

sqlite3_stmt* sqliteStatement(const QSqlQuery& query) {
    // Null when the query has no result object or its handle is not a sqlite3_stmt pointer.
    return query.result() ? nativeHandle<sqlite3_stmt>(query.result()->handle(), "sqlite3_stmt*")
                          : nullptr;
}

}  // namespace qmad::db
