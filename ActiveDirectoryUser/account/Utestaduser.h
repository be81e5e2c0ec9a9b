#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TfrmQMADUserMain;

namespace qmad::adsi {
class IADs;
}  // namespace qmad::adsi

namespace qmad::directory {
class SearchProgress;
}

namespace qmad::dsquery {
class DsConnection;
class DsQuery;
}  // namespace qmad::dsquery

// "Active Directory Testprogram version 1.1": tries a user name and password against the
// directory. It lists the domain's users through the main window's bound DomainContainer and
// reads a chosen user's display name and direct groups through the directory query provider
// with the typed credentials. It writes nothing.
class TfrmTestAdUser : public QDialog {
    Q_OBJECT
public:
    TfrmTestAdUser(TfrmQMADUserMain* mainWindow, QWidget* parent = nullptr);
    ~TfrmTestAdUser() override;

    void FormCreate();
    // "Search/retrieve list -->". A long listing shows its progress and can be stopped,
    // keeping its entries with a line under the top strip that says so; a listing the
    // directory ends early keeps its entries and says, in one message and in that line, that
    // the list is incomplete. Errors reading one user reach the caller; without a bound
    // domain it shows a message and lists nothing.
    void Button2Click();
    // "Retrieve information". Shows its own failures. A user without groups gets the display
    // name line only; a group lookup that fails or is stopped ends the groups, and the line
    // under the list says the groups so far are not all.
    void Button1Click();
    void FormClose();

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // domain
    QLabel* Label3 = nullptr;
    QLineEdit* Edit3 = nullptr;  // user name
    QLabel* Label4 = nullptr;
    QLineEdit* Edit4 = nullptr;  // password, masked
    QPushButton* Button2 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit2 = nullptr;  // name filter
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* lblUserListState = nullptr;  // under the top strip: a stopped or cut-short listing
    QListWidget* ListBox1 = nullptr;
    QLabel* lblGroupListState = nullptr;  // under ListBox1: groups left out by a failure or stop
    QFrame* Panel2 = nullptr;
    QPushButton* BitBtn5 = nullptr;  // "&Close"

    qmad::dsquery::DsConnection* ADOConnection1 = nullptr;
    qmad::dsquery::DsQuery* ADOQuery1 = nullptr;
    qmad::dsquery::DsQuery* ADOQuery2 = nullptr;

protected:
    void done(int result) override;

private:
    void buildWindow();
    void listUser(const std::shared_ptr<qmad::adsi::IADs>& object);
    void appendGroups(const qmad::directory::SearchProgress& progress);

    TfrmQMADUserMain* main_;
};

namespace qmad::account {
// The message of a failed information retrieval.
extern const char kRetrieveFailed[];
// The message shown when no domain is logged into.
extern const char kNoDomainContainer[];
}  // namespace qmad::account
