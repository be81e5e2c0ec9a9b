#pragma once

#include <QPlainTextEdit>

#include "FieldLink.h"

namespace qmad::db {

// A multi-line text field bound to one field. Enter starts a new line (it never reaches a
// dialog's default button); Tab moves the focus on. Lines are written to the field ended
// by CR LF, the line end of the stored texts, and read with any line end. Text set through
// the accessibility interface counts as typed; with nothing to edit (no open query) the memo
// is read-only. A change that would make the stored text longer than its column's declared
// length is taken back.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { link_.setDataSource(source); }
    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataField(const QString& fieldName) { link_.setDataField(fieldName); }
    QString dataField() const { return link_.dataField(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reread();
    void edited();

    bool loading_ = false;
    FieldLink link_;
};

}  // namespace qmad::db
