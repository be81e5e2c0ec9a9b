#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class TfrmQMADUserMain;

// "Edit Active Directory User": the directory service account's user name (the account
// selected in the main window's tree) and its password, saved enciphered in ACTIVEDIRUSER
// through the main window's QACTIVEDIRUSER. Created for each opening (BitBtn8Click), shown
// modally, destroyed afterwards.
class TfrmActiveDirUser : public QDialog {
    Q_OBJECT
public:
    explicit TfrmActiveDirUser(TfrmQMADUserMain* mainWindow);

    // "Testa användaren...": the directory test window with this window's name and password.
    void BitBtn1Click();
    // OK: enciphers both values and saves them. Returns false when a value was refused
    // (nothing written, the window stays open); true otherwise, also after a database
    // failure, which it shows.
    bool BitBtn5Click();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* edQMUsername = nullptr;
    QLineEdit* edQMPassword = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QPushButton* BitBtn7 = nullptr;

private:
    void buildWindow();

    TfrmQMADUserMain* main_;
};

namespace qmad::account {
// The message of a failed save.
extern const char kSaveFailed[];
}  // namespace qmad::account
