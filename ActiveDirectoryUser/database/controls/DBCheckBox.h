#pragma once

#include <QCheckBox>
#include <QString>

#include "FieldLink.h"

namespace qmad::db {

// A check box bound to one field. The field's text equal (case ignored) to the checked
// value shows checked, equal to the unchecked value shows cleared; NULL, any other text
// or no current row shows partially checked (greyed). A box bound to no field stays
// cleared and ignores clicks.
//
// A user click (mouse or Space) first puts the query into editing (an empty result starts
// a new row), then moves checked -> cleared and cleared/greyed -> checked (never back to
// greyed), writes the matching value into the field, and only then emits clicked(), so a
// handler connected to clicked() sees the row already in the Edit or Insert state. When
// the query cannot be edited the box keeps its state (the error goes to the data source's
// dataError signal); clicked() is still emitted then, with the query state unchanged.
//
// The caption stands to the left of the box unless setCaptionLeft(false).
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { link_.setDataSource(source); }
    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataField(const QString& fieldName) { link_.setDataField(fieldName); }
    QString dataField() const { return link_.dataField(); }

    void setValueChecked(const QString& value);
    QString valueChecked() const { return checkedValue_; }
    void setValueUnchecked(const QString& value);
    QString valueUnchecked() const { return uncheckedValue_; }

    void setCaptionLeft(bool left);
    bool captionLeft() const { return layoutDirection() == Qt::RightToLeft; }

protected:
    void nextCheckState() override;

private:
    void reread();
    Qt::CheckState stateFor(const QVariant& value) const;

    QString checkedValue_ = QStringLiteral("T");
    QString uncheckedValue_ = QStringLiteral("F");
    FieldLink link_;
};

}  // namespace qmad::db
