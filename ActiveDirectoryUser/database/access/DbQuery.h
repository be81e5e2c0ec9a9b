#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

#include "PendingWork.h"
#include "RowChangeHook.h"
#include "StatementParams.h"

namespace qmad::db {

class DbConnection;
class DbQuery;
class Engine;

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class ParamType { String, Integer };

// A field of the current row of a query, found by name (case ignored) or position.
class Field {
public:
    Field(DbQuery* query, int index) : query_(query), index_(index) {}
    QString name() const;
    QVariant value() const;  // null QVariant for NULL
    bool isNull() const;
    QString asString() const;              // NULL reads as ""
    int asInteger() const;                 // NULL reads as 0; a non-number throws DbError
    void setValue(const QVariant& value);  // needs Edit or Insert state
    void setAsString(const QString& value);
    void setAsInteger(int value);
    void clear();  // sets NULL

private:
    DbQuery* query_;
    int index_;
};

// A statement on the connection with a static cursor: open() fetches every row, the
// count is known at once and the first row is current. Rows are edited in memory
// (Edit/Insert state) and written by post(), which goes through the table's primary key
// (or all original values where the table has none) and fails when it touches no row. An
// inserted row is read back, so it holds what the database filled in (identity, defaults).
// Statement text is a list of lines, sent joined by CR LF. Parameters are written
// ":name" outside quotes and must be declared with declareParam().
class DbQuery : public QObject {
    Q_OBJECT
public:
    explicit DbQuery(DbConnection* connection, const QString& componentName = {},
                     QObject* parent = nullptr);
    ~DbQuery() override;

    DbConnection* connection() const { return connection_; }

    // Statement text.
    QStringList sql() const { return sql_; }
    void setSql(const QStringList& lines);
    void clearSql();
    void addSql(const QString& line);
    void setSqlLine(int index, const QString& line);
    QString commandText() const;  // the lines joined by CR LF, as sent

    // Parameters.
    void declareParam(const QString& name, ParamType type, int size = 0);
    void setParam(const QString& name, const QVariant& value);  // null QVariant = NULL
    QVariant param(const QString& name) const;
    // Parameters by place, in the order they were declared or first set: many values set
    // without looking up each name (a multi-row insert).
    qsizetype paramCount() const { return params_.size(); }
    void setParamValue(qsizetype place, const QVariant& value);

    // Running.
    void open();     // row-returning statement; throws DbError
    void close();    // drops a pending edit or insert; never throws
    void execSQL();  // statement without rows (create, alter, ...)
    bool isActive() const { return state_ != DataSetState::Inactive; }

    // Navigation.
    int recordCount() const;
    int recNo() const { return current_; }  // 0-based, -1 when there is no row
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const;
    bool bof() const;
    void first();
    void next();
    void prior();
    void last();
    bool locate(const QString& fieldName, const QString& value);  // case ignored

    // Fields of the current row.
    int fieldCount() const { return fieldNames_.size(); }
    QStringList fieldNames() const { return fieldNames_; }
    int fieldIndex(const QString& name) const;  // -1 when missing
    // The declared length of a sized text column (varchar(n) ...), -1 for any other column.
    int fieldSize(int index) const { return fieldSizes_.value(index, -1); }
    Field field(int index);
    Field fieldByName(const QString& name);  // missing field throws DbError
    QVariant value(int index) const;
    void setValue(int index, const QVariant& value);

    // Row states.
    DataSetState state() const { return state_; }
    bool isPending() const {
        return state_ == DataSetState::Edit || state_ == DataSetState::Insert;
    }
    void edit();    // on an empty result this starts a new row instead
    void insert();  // a new, all-NULL row in memory
    void append() { insert(); }
    void post();
    void cancel();
    void deleteRecord();  // deletes the current row in the database at once

    // The pending row's change as work that can be made again: a query of the same
    // statement and parameters is opened anew, its row edited (a new one started when it
    // finds none), the same fields set and posted. Empty reapply when nothing is pending.
    PendingWork pendingChange(const QString& what) const;

signals:
    void stateChanged(qmad::db::DataSetState state);
    void recordChanged();               // another row became current, or the rows changed
    void fieldChanged(int fieldIndex);  // a value of the current row was set

private:
    friend class Field;
    friend class DbConnection;
    void checkActive() const;
    void setState(DataSetState s);
    Engine* requireEngine() const;
    void checkBrowseMode();  // posts a changed row, drops an untouched one
    void checkIndex(int index) const;
    QStringList keyColumns();
    // The fields of the table's key; every field where the table has none or the statement
    // does not read the whole key.
    QVector<int> keyOrAllFields();
    // Adds "[C] = ?" (or "[C] IS NULL") for each column to `where`, binding the originals.
    void addCriteria(const QVector<int>& columns, QStringList& where, QVariantList& values) const;
    int runWrite(const QString& statement, const QVariantList& values);
    // Answers the new row as stored; `stored` gets all its table's columns when it was read.
    QVector<QVariant> postInsert(StoredRow& stored);
    QVector<QVariant> insertedRow(const QVariant& identity, StoredRow& stored);
    void postEdit();
    // Runs a write of the current row through the connection's row change hook, if any.
    void writeThroughHook(const QVector<QVariant>& before, const QVector<QVariant>& after,
                          const std::function<StoredRow()>& write);

    struct Param {
        QString name;
        ParamType type = ParamType::String;
        int size = 0;
        QVariant value;
    };

    const Param* findParam(const QString& name) const;
    Param* findParam(const QString& name);
    void appendParam(const Param& param);
    // The statement as the engine receives it ("?" markers) and its markers' values in order.
    struct BoundStatement {
        QString text;
        QVariantList values;
    };
    BoundStatement bindCommand(const QString& text) const;
    QVariant markerValue(const QString& name, qsizetype place) const;

    DbConnection* connection_;
    QStringList sql_;
    QVector<Param> params_;
    mutable QHash<QString, qsizetype> paramIndex_;  // case-folded name -> place in params_
    // Names as callers spelled them -> place in params_: a name set again and again in the
    // same spelling is found without folding its case.
    mutable QHash<QString, qsizetype> spelledIndex_;
    // The last statement text parsed, and the place in params_ of each of its markers' names
    // (-1 for an undeclared one) as params_ stood at `parsedParamCount_` parameters.
    mutable QString parsedFrom_;
    mutable ParsedStatement parsed_;
    mutable QVector<qsizetype> parsedParams_;
    mutable qsizetype parsedParamCount_ = -1;
    QStringList fieldNames_;
    QVector<QVector<QVariant>> rows_;
    QVector<QVariant> original_;  // the current row as read, while editing
    QVector<QVariant> buffer_;    // the row being edited or inserted
    QVector<bool> modified_;
    QVector<QMetaType> fieldTypes_;
    QVector<int> fieldSizes_;
    QVector<bool> comparable_;  // may stand in a WHERE (long text and binary may not)
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    DataSetState state_ = DataSetState::Inactive;
    QString baseTable_;
    QStringList keyColumns_;
    bool keyColumnsRead_ = false;
};

}  // namespace qmad::db
