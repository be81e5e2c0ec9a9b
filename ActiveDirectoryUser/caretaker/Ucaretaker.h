#pragma once

#include <QDialog>
#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class TfrmQMADUserMain;

namespace qmad::db {
class DBEdit;
class DBLookupCombo;
class DBMemo;
class DataSource;
class DbQuery;
}  // namespace qmad::db

namespace qmad::caretaker {
class CaretakerRecord;
}

// "Edit Caretaker properties": links the account selected in the main window's account tree
// to a caretaker (VARDGIVARE) and its user row (USERS). Created for one opening, shown
// modally, destroyed when it closes. Its queries run on the main window's connection and
// inside the main window's transaction; whatever it holds pending is dropped with it.
//
// Every control carries its component name as its objectName.
class TfrmCareTaker : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCareTaker(TfrmQMADUserMain& mainWindow);
    ~TfrmCareTaker() override;

    // The lookup and pre-filling; runs once, before the editor is shown. Failures and the
    // refused cases are shown with ShowInfo; the editor is shown in every case.
    void FormCreate();
    // "OK": checks, numbers, writes and commits, then closes (also after a failure). Stays
    // open when no caretaker type was chosen or the postal code does not fit its picture.
    void BitBtn5Click();

    QGroupBox* GroupBox1 = nullptr;                       // "Caretaker properties"
    QLabel* Label1 = nullptr;                             // "Name: (from AD)"
    qmad::db::DBEdit* DBEdit4 = nullptr;                  // VARDGIVARE, read-only
    QLabel* Label2 = nullptr;                             // "Username: (from AD)"
    qmad::db::DBEdit* DBEdit1 = nullptr;                  // ADUSERNAME, read-only
    QLabel* Label3 = nullptr;                             // "Personnr:"
    qmad::db::DBEdit* DBEdit4e = nullptr;                 // Personnr, skipped by Tab
    QLabel* Label4 = nullptr;                             // "Titel:"
    qmad::db::DBEdit* DBEdit5 = nullptr;                  // Titel
    QLabel* Label5 = nullptr;                             // "Vårdgivartyp:"
    qmad::db::DBLookupCombo* wwDBLookupCombo1 = nullptr;  // TYP from QVGTYP
    QLabel* Label6 = nullptr;                             // "Adress:"
    qmad::db::DBEdit* DBEdit6 = nullptr;                  // Adress
    QLabel* Label7 = nullptr;                             // "Signatur kod:"
    qmad::db::DBEdit* DBEdit3 = nullptr;                  // USERS.SIGNKOD, shown as "*"
    QLabel* Label8 = nullptr;                             // "CoAdress:"
    qmad::db::DBEdit* DBEdit7 = nullptr;                  // ADRESS2
    QLabel* Label9 = nullptr;                             // "Postnr:"
    qmad::db::DBEdit* DBEdit12 = nullptr;                 // POSTNR, picture "###[#, ][#][#]"
    QLabel* Label10 = nullptr;                            // "Ort:"
    qmad::db::DBEdit* DBEdit13 = nullptr;                 // ORT
    QLabel* Label11 = nullptr;                            // "E-post:"
    qmad::db::DBEdit* DBEdit2 = nullptr;                  // EMAIL
    QLabel* Label12 = nullptr;                            // "Tel hem:"
    qmad::db::DBEdit* DBEdit10 = nullptr;                 // TELHEM
    QLabel* Label13 = nullptr;                            // "Tel arb:"
    qmad::db::DBEdit* DBEdit11 = nullptr;                 // TELJOBB
    QLabel* Label14 = nullptr;                            // "Övrigt:"
    qmad::db::DBMemo* DBMemo1 = nullptr;                  // NOTE

    QFrame* Panel1 = nullptr;        // the bottom strip
    QPushButton* BitBtn5 = nullptr;  // "OK": the default button (Enter)
    QPushButton* BitBtn7 = nullptr;  // "Cancel": Esc, closes without writing

    qmad::db::DbQuery* QVARDGIVARE = nullptr;
    qmad::db::DbQuery* QUSERS = nullptr;
    qmad::db::DbQuery* QVGTYP = nullptr;
    qmad::db::DataSource* DataSource1 = nullptr;  // QVARDGIVARE: the caretaker fields
    qmad::db::DataSource* DataSource2 = nullptr;  // QUSERS: the signature code

private:
    // Building the window (UcaretakerControls.cpp).
    void buildWindow();
    void buildComponents();
    void buildProperties();
    void buildButtons();
    void bindFields();
    void arrangeTabOrder();
    void centreOnScreen();

    QString accountKey() const;
    QString selectedEntryText() const;

    TfrmQMADUserMain& main_;
    std::unique_ptr<qmad::caretaker::CaretakerRecord> record_;
    QString loadedPostalCode_;  // as the database held it when the editor opened
};
