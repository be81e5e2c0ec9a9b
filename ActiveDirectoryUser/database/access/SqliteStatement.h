#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class QSqlDatabase;
class QSqlQuery;
class QVariant;

namespace qmad::db {

// A statement prepared on a SQLite connection, finalized when it goes out of scope.
// Failures throw DbError with SQLite's own text.
class SqliteStatement {
public:
    // `kept`: the statement is meant to be run many times (SQLite keeps it apart).
    SqliteStatement(sqlite3* db, const QString& sql, bool kept = false);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int position, const QString& text);  // positions count from 1
    // Binds a value as Qt's SQLite driver does (a null value of any type, a null text
    // included, binds NULL).
    void bind(int position, const QVariant& value);
    int parameterCount() const;
    // Back to the start, for running again; the bound values stay.
    void reset();
    bool next();                     // false once the rows are done
    QString text(int column) const;  // NULL reads as a null QString
    qint64 integer(int column) const;

private:
    // Throws DbError with SQLite's text unless `rc` is SQLITE_OK.
    void check(int rc) const;
    // Binds `text` as UTF-8 from this statement's own buffer for `position`: SQLite reads it
    // in place, and the buffer's room serves every later run.
    int bindText(int position, QStringView text);

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    std::vector<QByteArray> texts_;  // by position - 1; SQLite holds pointers into them
};

// The sqlite3 handle behind a Qt SQLite connection, or null.
sqlite3* sqliteHandle(const QSqlDatabase& database);
// The statement behind a query run on a Qt SQLite connection, or null.
sqlite3_stmt* sqliteStatement(const QSqlQuery& query);

}  // namespace qmad::db
