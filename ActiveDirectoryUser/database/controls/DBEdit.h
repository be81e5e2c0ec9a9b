#pragma once

#include <QLineEdit>

#include "FieldLink.h"

namespace qmad::db {

// A single-line text field bound to one field. It shows the field's text (NULL and no row
// show an empty field) and follows every change of the row. Each user edit puts the query
// into editing and writes the text exactly as typed; an emptied field writes an empty text,
// never NULL, so a required column is not turned into NULL by clearing the field.
//
// Text set through the accessibility interface counts as typed. A field with nothing to edit
// (no open query) is read-only until there is; setReadOnly() stays the owner's choice.
// The field takes at most the declared length of its text column (varchar(n) and the like).
// A read-only field is shaded (window colour as background). setPasswordChar() masks every
// character with the given one. A validator set with setValidator() filters the typing.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { link_.setDataSource(source); }
    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataField(const QString& fieldName) { link_.setDataField(fieldName); }
    QString dataField() const { return link_.dataField(); }

    // Password echo with this mask character (for example '*').
    void setPasswordChar(QChar mask);

    // The window's own choice, kept apart from the read-only state of a field without a row
    // (QLineEdit::setReadOnly sends no event when the state does not change).
    void setReadOnly(bool readOnly);

protected:
    void changeEvent(QEvent* event) override;

private:
    void reread();
    void edited(const QString& text);
    void updateShading();
    void updateEditable();

    bool loading_ = false;          // reread() is setting the text
    bool readOnlyByOwner_ = false;  // setReadOnly() as the window asked for it
    bool followingRow_ = false;     // updateEditable() is setting read-only
    FieldLink link_;
};

}  // namespace qmad::db
