#pragma once

#include "Engine.h"
#include "RecentlyUsed.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>

namespace qmad::db {

// The part both engines share: a Qt SQL connection of its own name, statements prepared
// with positional bindings (values never reach the statement text), results read whole.
class SqlEngine : public Engine {
public:
    ~SqlEngine() override;

    ResultSet select(const QString& tsql, const QVariantList& params) override;
    int execute(const QString& tsql, const QVariantList& params) override;
    QStringList primaryKey(const QString& table) override;

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

protected:
    // Opens a connection of the given Qt driver; configure() sets it up before open.
    SqlEngine(const QString& driver);
    QSqlDatabase& database() { return db_; }
    void openDatabase();

    // A statement that has run, for reading its results. When it goes, the statement's use
    // ends (a kept statement is reset, so it holds no lock).
    class RanQuery {
    public:
        explicit RanQuery(std::shared_ptr<QSqlQuery> query) : query_(std::move(query)) {}
        RanQuery(RanQuery&&) = default;
        ~RanQuery() {
            if (query_) {
                query_->finish();
            }
        }
        QSqlQuery* operator->() const { return query_.get(); }
        QSqlQuery& operator*() const { return *query_; }

    private:
        std::shared_ptr<QSqlQuery> query_;
    };

    // Runs one statement as the engine understands it; throws DbError with the engine's text.
    // A statement with parameters is prepared once and kept while statement reuse is on.
    RanQuery run(const QString& statement, const QVariantList& params);
    // Keeps up to `count` prepared statements with parameters for reuse (0: none). Only for
    // an engine whose driver prepares a kept statement again by itself after a schema change.
    void keepPreparedStatements(int count);
    // Drops the kept statements: they must be gone before the connection closes.
    void forgetPreparedStatements();
    ResultSet readAll(QSqlQuery& query) const;
    // The debug log's line for a statement run: its text, never its parameter values.
    static void logRun(bool ok, qint64 ms, const QString& statement);
    // The declared length of each sized text column of the statement `query` ran, -1 for
    // any other column.
    virtual QVector<int> textLengths(const QSqlQuery& query, int columns) const;
    // The driver's text of an error, never empty.
    static QString errorText(const QSqlError& error);

private:
    std::shared_ptr<QSqlQuery> preparedQuery(const QString& statement, bool& ok);

    QString name_;
    QSqlDatabase db_;
    RecentlyUsed<std::shared_ptr<QSqlQuery>> prepared_{0};
};

}  // namespace qmad::db
