#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace qmad::db {

// Every row of a statement, read at once: the static cursor behind DbQuery.
struct ResultSet {
    QStringList names;
    QVector<QMetaType> types;
    QVector<bool> comparable;  // false for long text and binary columns
    QVector<int> sizes;        // declared length of a sized text column, -1 for any other
    QVector<QVector<QVariant>> rows;
};

// One open database behind a DbConnection. Statement texts are T-SQL with positional
// "?" markers; each engine answers them the way SQL Server would. Failures throw DbError.
class Engine {
public:
    virtual ~Engine() = default;

    virtual ResultSet select(const QString& tsql, const QVariantList& params) = 0;
    // Returns the number of rows the statement touched (-1 when the engine cannot tell).
    virtual int execute(const QString& tsql, const QVariantList& params) = 0;
    // The text that insertRow() sends for an INSERT statement (the connection's events show it).
    virtual QString insertText(const QString& insert) const { return insert; }
    // Runs the text of insertText(); answers the identity value the database gave the new row
    // of `table`, or a null QVariant when the table has no identity column.
    virtual QVariant insertRow(const QString& table, const QString& text,
                               const QVariantList& params) = 0;
    // Key columns of a table, empty when it has no primary key.
    virtual QStringList primaryKey(const QString& table) = 0;

    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;
    // Whether the engine still holds a transaction, where it can tell without a statement;
    // std::nullopt where the server must be asked ("SELECT @@TRANCOUNT").
    virtual std::optional<bool> holdsTransaction() { return std::nullopt; }

    virtual bool isEmbedded() const = 0;
};

}  // namespace qmad::db
