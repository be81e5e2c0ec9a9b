#include "SqliteStatement.h"

#include "DbError.h"

#include <sqlite3.h>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

namespace qmad::db {

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement_, nullptr) !=
        SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::bind(int position, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_bind_text(statement_, position, utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
    }
}

bool SqliteStatement::next() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    return false;
}

QString SqliteStatement::text(int column) const {
    const auto* utf16 = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    return utf16 ? QString::fromUtf16(utf16, sqlite3_column_bytes16(statement_, column) / 2)
                 : QString();
}

qint64 SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

namespace {

// Qt hands out a driver's native handles as a QVariant holding a pointer of the named type.
template <typename Handle>
Handle* nativeHandle(const QVariant& handle, const char* typeName) {
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0) {
        return nullptr;
    }
    return *static_cast<Handle* const*>(handle.constData());
}

}  // namespace

sqlite3* sqliteHandle(const QSqlDatabase& database) {
    return database.driver() ? nativeHandle<sqlite3>(database.driver()->handle(), "sqlite3*")
                             : nullptr;
}

sqlite3_stmt* sqliteStatement(const QSqlQuery& query) {
    return query.result() ? nativeHandle<sqlite3_stmt>(query.result()->handle(), "sqlite3_stmt*")
                          : nullptr;
}

}  // namespace qmad::db
