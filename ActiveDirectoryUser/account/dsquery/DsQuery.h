#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "DsDirectory.h"

namespace qmad::dsquery {

class DsConnection;

// A multi-valued attribute as the provider hands it over: the values with the bounds of the
// array (lowBound() 0, highBound() the last index).
class DsArray {
public:
    explicit DsArray(QStringList values) : values_(std::move(values)) {}
    int lowBound() const { return 0; }
    int highBound() const { return int(values_.size()) - 1; }
    QString at(int index) const { return values_.at(index); }

private:
    QStringList values_;
};

// One field of the current row. A field of an empty result has no value.
class DsField {
public:
    DsField(QString name, QStringList values)
        : name_(std::move(name)), values_(std::move(values)) {}
    QString name() const { return name_; }
    bool isNull() const { return values_.isEmpty(); }
    // The single value; empty when there is none. Throws DsError for several values.
    QString asString() const;
    // Every value as an array. Throws DsError when there is none.
    DsArray asArray() const;

private:
    QString name_;
    QStringList values_;
};

// A read-only, static query on the provider: open() runs the command text and positions on
// the first row. Fields are found by the select list's names, case ignored.
class DsQuery : public QObject {
    Q_OBJECT
public:
    explicit DsQuery(DsConnection* connection, QObject* parent = nullptr);

    void setConnection(DsConnection* connection) { connection_ = connection; }
    // Command text: lines, sent joined by line breaks.
    void setSql(const QStringList& lines) { sql_ = lines; }
    void clearSql() { sql_.clear(); }
    QStringList sql() const { return sql_; }
    QString commandText() const { return sql_.join(QStringLiteral("\r\n")); }

    void open();  // throws DsError
    void close();
    bool isActive() const { return active_; }

    int recordCount() const { return int(rows_.size()); }
    bool eof() const { return current_ >= rows_.size(); }
    void first() { current_ = 0; }
    void next();

    int fieldCount() const { return int(names_.size()); }
    DsField field(int index) const;
    DsField fieldByName(const QString& name) const;  // throws DsError for an unknown name

private:
    DsConnection* connection_;
    QStringList sql_;
    QStringList names_;
    QList<DsRow> rows_;
    qsizetype current_ = 0;
    bool active_ = false;
};

}  // namespace qmad::dsquery
