#pragma once

#include <QComboBox>

#include "FieldLink.h"

namespace qmad::db {

// A choice-only drop-down list of fixed items bound to one text field. It shows the item
// equal (case ignored) to the field's text, or no item for an empty or unknown text or
// when there is no row. Choosing an item puts the query into editing and writes the
// item's text as shown.
class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { link_.setDataSource(source); }
    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataField(const QString& fieldName) { link_.setDataField(fieldName); }
    QString dataField() const { return link_.dataField(); }

    // Replaces the items and shows the field again.
    void setItems(const QStringList& items);

private:
    void reread();
    void chosen(int index);

    FieldLink link_;
};

}  // namespace qmad::db
