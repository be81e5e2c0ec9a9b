/*
 * Connects a DataSource's dataChanged() to the owner control's re-read function, using the owner
 * as the connection context so the connection ends with the control. startEdit() and write() set
 * writing_ around the data-source call so the changes it relays are skipped, and then re-read
 * exactly once.
 */
#include "FieldLink.h"

namespace qmad::db {

FieldLink::FieldLink(QObject* owner, std::function<void()> reread)
    : owner_(owner), reread_(std::move(reread)) {}

void FieldLink::setDataSource(DataSource* source) {
    if (source_ == source)
        return;
    QObject::disconnect(changedConn_);
    QObject::disconnect(destroyedConn_);
    source_ = source;
    if (source_) {
        // The lambda captures this, so the owner object is the context; the connection goes away
        // with the owner, whose member this link is.
        changedConn_ = QObject::connect(source_, &DataSource::dataChanged, owner_, [this] {
            if (!writing_)
                reread_();
        });
        destroyedConn_ =
            QObject::connect(source_, &QObject::destroyed, owner_, [this] { reread_(); });
    }
    // This runs even when the source did not change to non-null, so unbinding clears the control.
    reread_();
}

void FieldLink::setDataField(const QString& fieldName) {
    field_ = fieldName;
    reread_();
}

bool FieldLink::hasRow() const {
    return isBound() && source_->hasRow();
}

QVariant FieldLink::value() const {
    return isBound() ? source_->fieldValue(field_) : QVariant();
}

int FieldLink::maxLength() const {
    // Returns -1 when unbound, when there is no query or it is closed, or when the field is not
    // found; otherwise fieldSize() is returned unchanged.
    if (!isBound() || !source_->query() || !source_->query()->isActive())
        return -1;
    const DbQuery* query = source_->query();
    const int index = query->fieldIndex(field_);
    return index < 0 ? -1 : query->fieldSize(index);
}

bool FieldLink::startEdit() {
    if (!isBound())
        return false;
    writing_ = true;
    const bool ok = source_->startEdit(field_);
    writing_ = false;
    // This re-read runs whether or not the call succeeded, so a refused edit shows the stored
    // value again.
    reread_();
    return ok;
}

bool FieldLink::write(const QVariant& value) {
    if (!isBound())
        return false;
    writing_ = true;
    const bool ok = source_->writeField(field_, value);
    writing_ = false;
    // As in startEdit(), exactly one re-read follows the write, and it shows the value now held in
    // the row.
    reread_();
    return ok;
}

}  // namespace qmad::db
