#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "DbQuery.h"

namespace qmad::db {

// Binds one query to any number of data-aware controls. Every change of the query (state,
// current row, a field value) is relayed as dataChanged() so each bound control re-reads
// its field. Controls never post: they only start editing and set fields in memory.
//
// A database error raised while a control starts editing or writes a field never crosses
// the event loop: it is caught here and reported through dataError(text); the click or
// keystroke that caused it then changes nothing.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);

    void setQuery(DbQuery* query);
    DbQuery* query() const { return query_; }

    // True when the query is open and has a current row (a stored one or a new one).
    bool hasRow() const;
    // True when the query is open, so that startEdit() has a row to edit or can start one.
    bool canEdit() const { return query_ && query_->isActive(); }
    // The field's value in the current row; a null QVariant when there is no row, the
    // field is missing, or the value is NULL.
    QVariant fieldValue(const QString& fieldName) const;

    // Puts the current row into editing (an empty result starts a new row). Returns false,
    // after emitting dataError, when the query refuses or lacks the named field (checked
    // first, so a misspelt binding never leaves a stray edit); false without a signal when
    // there is no open query at all.
    bool startEdit(const QString& fieldName = {});
    // startEdit() followed by setting the field; false when either step fails.
    bool writeField(const QString& fieldName, const QVariant& value);

signals:
    void dataChanged();
    void dataError(const QString& text);

private:
    void attach();
    QPointer<DbQuery> query_;
    QMetaObject::Connection stateConn_, recordConn_, fieldConn_, destroyedConn_;
};

}  // namespace qmad::db
