#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;
class QSqlDatabase;
class QSqlQuery;

namespace qmad::db {

// A statement prepared on a SQLite connection, finalized when it goes out of scope.
// Failures throw DbError with SQLite's own text.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int position, const QString& text);  // positions count from 1
    bool next();                                   // false once the rows are done
    QString text(int column) const;                // NULL reads as a null QString
    qint64 integer(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// The sqlite3 handle behind a Qt SQLite connection, or null.
sqlite3* sqliteHandle(const QSqlDatabase& database);
// The statement behind a query run on a Qt SQLite connection, or null.
sqlite3_stmt* sqliteStatement(const QSqlQuery& query);

}  // namespace qmad::db
