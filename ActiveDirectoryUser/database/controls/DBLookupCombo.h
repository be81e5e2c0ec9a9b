#pragma once

#include <QComboBox>
#include <QPointer>

#include "FieldLink.h"

namespace qmad::db {

// A choice-only drop-down list whose rows come from a lookup query: it lists the lookup
// query's list field (one column) and stores the chosen row's key field into the bound
// field. The closed box shows the list text of the row whose key equals the bound field
// (no item for NULL, an unknown key or no row). There is no way to clear a chosen key.
// The list follows the lookup query: it is filled again whenever that query opens, closes
// or changes its rows.
class DBLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { link_.setDataSource(source); }
    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataField(const QString& fieldName) { link_.setDataField(fieldName); }
    QString dataField() const { return link_.dataField(); }

    void setLookupQuery(DbQuery* query);
    DbQuery* lookupQuery() const { return lookup_; }
    void setLookupKeyField(const QString& fieldName);
    QString lookupKeyField() const { return keyField_; }
    void setLookupListField(const QString& fieldName);
    QString lookupListField() const { return listField_; }

    // Width of the drop-down list in average characters.
    void setListWidthChars(int chars);

    // Re-reads the lookup query's rows (the query's current row is restored).
    void refill();

private:
    void reread();
    void chosen(int index);

    FieldLink link_;
    QPointer<DbQuery> lookup_;
    QString keyField_;
    QString listField_;
    bool filling_ = false;
    QMetaObject::Connection stateConn_, recordConn_;
};

}  // namespace qmad::db
