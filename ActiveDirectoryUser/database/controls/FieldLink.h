#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

#include "DataSource.h"

namespace qmad::db {

// The binding of one control to one field of a data source. The owner supplies the
// function that re-reads the field; it runs whenever the data source relays a change, and
// when the source or the field name is set. While the control itself starts an edit or
// writes, the relayed changes are held back and the field is re-read once at the end: the
// edit request alone would otherwise show the old value over what the user just typed.
class FieldLink {
public:
    FieldLink(QObject* owner, std::function<void()> reread);
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    void setDataField(const QString& fieldName);
    QString dataField() const { return field_; }

    // True when a source and a field name are set and the source has a current row.
    bool hasRow() const;
    bool isBound() const { return source_ && !field_.isEmpty(); }
    // True when an edit could start: bound to an open query (an empty one starts a new row).
    bool canEdit() const { return isBound() && source_->canEdit(); }
    QVariant value() const;
    // The declared length of the field's text column, -1 when it has none or is unknown.
    int maxLength() const;
    bool startEdit();
    bool write(const QVariant& value);

private:
    QObject* owner_;
    std::function<void()> reread_;
    QPointer<DataSource> source_;
    QString field_;
    bool writing_ = false;
    QMetaObject::Connection changedConn_, destroyedConn_;
};

}  // namespace qmad::db
