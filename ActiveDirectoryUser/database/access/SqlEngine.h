#pragma once

#include "Engine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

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

    // Runs one statement as the engine understands it; throws DbError with the engine's text.
    QSqlQuery run(const QString& statement, const QVariantList& params);
    ResultSet readAll(QSqlQuery& query) const;
    // The declared length of each sized text column of the statement `query` ran, -1 for
    // any other column.
    virtual QVector<int> textLengths(const QSqlQuery& query, int columns) const;
    // The driver's text of an error, never empty.
    static QString errorText(const QSqlError& error);

private:
    QString name_;
    QSqlDatabase db_;
};

}  // namespace qmad::db
