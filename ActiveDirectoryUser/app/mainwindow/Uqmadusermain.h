#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "LbCipher.h"
#include "SqlWaitCursor.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QIcon;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTreeView;
class TLbBlowfish;

namespace qmad::adsi {
class IADsContainer;  // defined by the directory binding layer (AdsInterfaces.h)
}  // namespace qmad::adsi

namespace qmad::db {
class DataSource;
class DBCheckBox;
class DBComboBox;
class DbConnection;
class DbQuery;
}  // namespace qmad::db

namespace qmad::app {
class CoverPanel;
class DefaultButtonFilter;
}  // namespace qmad::app

// Roles of an account tree entry. Any model set on trUser must answer them:
//   Qt::DisplayRole     the entry text ("name: full name", "GROUP: (type)" or a hint)
//   Qt::DecorationRole  TfrmQMADUserMain::UserImages[image index] (shows image 0 while selected)
//   AccountImageRole    int, the image index 0..4
//   AccountTagRole      int, the data tag: AccountTagHint 0, AccountTagUser 1, AccountTagGroup 2
enum AccountTreeRole { AccountImageRole = Qt::UserRole + 1, AccountTagRole = Qt::UserRole + 2 };
enum AccountTag { AccountTagHint = 0, AccountTagUser = 1, AccountTagGroup = 2 };
// Image indexes of UserImages.
enum UserImage {
    UserImagePerson = 0,         // hint entries; every entry while selected
    UserImageGroup = 1,          // workstation with several people
    UserImageUserDisabled = 2,   // red badge: disabled or locked out
    UserImageUser = 3,           // workstation and person
    UserImageServiceAccount = 4  // green badge: the directory service account
};

// The program's one working window. It owns the connection, every query on it, the cipher
// component and the account tree, and leads through the four stages: connect, open a
// database, log into the domain, administer rights. Each later stage's group box is covered
// by its panel (Panel1, Panel2, Panel4) until the stage before it succeeds: Panel->show()
// covers the box (the box is hidden, so it can be neither seen nor reached), Panel->hide()
// uncovers it; the box keeps its own enabled state.
//
// The subsystems attach their handlers to the public controls (see MainWindowFactory);
// every control carries its component name as its objectName.
class TfrmQMADUserMain : public QMainWindow {
    Q_OBJECT
public:
    // Builds the controls and components. FormCreate() runs the creation steps.
    explicit TfrmQMADUserMain(QWidget* parent = nullptr);
    ~TfrmQMADUserMain() override;

    // Creation steps: caption, program folder, cipher key, cover panels, server list and
    // the values remembered in journal.ini.
    void FormCreate();
    // Closing steps (however the window closes): roll back an open transaction, close the
    // connection; errors are ignored. Runs once per close.
    void FormClose();

    // Menu handlers.
    void Avsluta1Click();
    void Hjlp1Click();
    void Om1Click();
    // "Använd aktuellt konto" / "Annat": enables the credential fields of "Annat".
    void RadioButton2Click();
    // The connection's execute events: the SQL-wait cursor.
    void DBGetUserADOWillExecute();
    void DBGetUserADOExecuteComplete();

    // Next number of a named counter of FIELDCOUNTERS, stored before it is returned;
    // -1 when it cannot be drawn (or while nextFieldCounterImpl is unset).
    int NextFieldCounter(const QString& tableName, const QString& fieldName);
    std::function<int(const QString& tableName, const QString& fieldName)> nextFieldCounterImpl;

    // Shows the about box; set by the application (Om1Click calls it).
    std::function<void()> showAboutBox;

    // ---- Stage 1: SQL login (GroupBox1) ----
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label3 = nullptr;        // "SQL-Server:"
    QComboBox* ComboBox1 = nullptr;  // editable: discovered servers or typed text
    QLabel* Label1 = nullptr;        // "Användarnamn:"
    QLineEdit* edUsername = nullptr;
    QLabel* Label2 = nullptr;  // "Lösenord:"
    QLineEdit* edPassword = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Anslut till SQL-servern"

    // ---- Stage 2: database choice (GroupBox2, covered by Panel1) ----
    QGroupBox* GroupBox2 = nullptr;
    QListWidget* ComboBox2 = nullptr;  // single-choice list of the server's databases
    QPushButton* BitBtn2 = nullptr;    // "Öppna databasen"
    qmad::app::CoverPanel* Panel1 = nullptr;

    // ---- Stage 3: domain login (GroupBox5, covered by Panel2) ----
    QGroupBox* GroupBox5 = nullptr;
    QLabel* Label11 = nullptr;  // "NT-domän:"
    QLineEdit* Edit3 = nullptr;
    QPushButton* BitBtn6 = nullptr;  // "Logga in"
    QFrame* Panel3 = nullptr;
    QRadioButton* RadioButton1 = nullptr;  // "Använd aktuellt konto"
    QRadioButton* RadioButton2 = nullptr;  // "Annat"
    QLabel* Label9 = nullptr;              // "Användarnamn:"
    QLineEdit* Edit1 = nullptr;
    QLabel* Label10 = nullptr;  // "Lösenord:"
    QLineEdit* Edit2 = nullptr;
    qmad::app::CoverPanel* Panel2 = nullptr;

    // ---- Stage 4: rights area (GroupBox3, covered by Panel4) ----
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label4 = nullptr;  // "Sök:"
    QLineEdit* Edit4 = nullptr;
    QPushButton* btnSearchAD = nullptr;  // "Sök"
    QCheckBox* cbAlreadyRights = nullptr;
    QTreeView* trUser = nullptr;                   // model: see AccountTreeRole
    QLabel* lblListState = nullptr;                // a stopped or cut-short search, under trUser
    qmad::db::DBCheckBox* DBCheckBox3 = nullptr;   // switch ACTIVATED (DataSource2)
    qmad::db::DBCheckBox* DBCheckBox4 = nullptr;   // switch USESINGLESIGNON (DataSource3)
    qmad::db::DBCheckBox* DBCheckBox13 = nullptr;  // switch USEDOMAIN (DataSource4)
    qmad::db::DBCheckBox* DBCheckBox14 = nullptr;  // switch USEDNSDOMAINNAME (DataSource5)
    QPushButton* BitBtn8 = nullptr;                // "Add/Edit AD-user..."
    QLabel* Label6 = nullptr;                      // "Sätt rättigheter för:"
    QComboBox* ComboBox3 = nullptr;                // product list
    QGroupBox* GroupBox6 = nullptr;                // "Användarens egenskaper"
    QLabel* Label5 = nullptr;                      // "(none)" / the selected entry's text
    QCheckBox* dbReadOnly = nullptr;               // "Ge användaren Läsrättighet"
    QPushButton* BitBtn4 = nullptr;                // "Add/Edit caretaker..."
    qmad::app::CoverPanel* Panel4 = nullptr;

    // ---- The rights fields (GroupBox4), bound to QQUILLMORADACCESS through DataSource1 ----
    QGroupBox* GroupBox4 = nullptr;
    QLabel* Label51 = nullptr;                     // "Användartyp:"
    qmad::db::DBComboBox* DBComboBox1 = nullptr;   // QMUSERTYPE
    qmad::db::DBCheckBox* DBCheckBox1 = nullptr;   // QMWRITEACCESS
    qmad::db::DBCheckBox* DBCheckBox2 = nullptr;   // QMSIGNRIGHTS
    qmad::db::DBCheckBox* DBCheckBox5 = nullptr;   // WRITEONLYDICOMDIR
    qmad::db::DBCheckBox* DBCheckBox12 = nullptr;  // "(Not impl.)", bound to nothing
    qmad::db::DBCheckBox* DBCheckBox7 = nullptr;   // WRITEONLYPRESENTATION
    qmad::db::DBCheckBox* DBCheckBox8 = nullptr;   // READONLYPRESENTATION
    qmad::db::DBCheckBox* DBCheckBox9 = nullptr;   // DELETEDICOMDIR
    qmad::db::DBCheckBox* DBCheckBox10 = nullptr;  // DELETEPRESENTATION
    qmad::db::DBCheckBox* DBCheckBox11 = nullptr;  // DELETEPROCESSING
    qmad::db::DBCheckBox* DBCheckBox6 = nullptr;   // READONLYDICOMDIR

    // ---- Always uncovered ----
    QFrame* Bevel1 = nullptr;
    QPushButton* BitBtn5 = nullptr;  // "Save": Enter presses it
    QPushButton* BitBtn7 = nullptr;  // "Cancel": Esc presses it
    QPushButton* BitBtn3 = nullptr;  // "Stäng"

    // ---- Menu ----
    QMenuBar* MainMenu1 = nullptr;
    QMenu* Arkiv1 = nullptr;      // "&Arkiv"
    QAction* Avsluta1 = nullptr;  // "&Avsluta"
    QMenu* N1 = nullptr;          // "&?"
    QAction* Hjlp1 = nullptr;     // "&Hjälp..."
    QAction* N2 = nullptr;        // separator
    QAction* Om1 = nullptr;       // "&Om..."

    // ---- Non-visual components ----
    qmad::db::DbConnection* DBGetUserADO = nullptr;
    qmad::db::DbQuery* QDIVERSE = nullptr;
    qmad::db::DbQuery* QQUILLMORADACCESS = nullptr;  // parameter grpnamn (text 255)
    qmad::db::DbQuery* QCREATEQUILLMORADACCESS = nullptr;
    qmad::db::DbQuery* QCREATEQUILLMORTs32ADACCESS = nullptr;
    qmad::db::DbQuery* QCREATEQUILLMORYVADACCESS = nullptr;
    qmad::db::DbQuery* QCREATEQUILLMORLM32ADACCESS = nullptr;
    qmad::db::DbQuery* QCREATEQUILLMORSTENADACCESS = nullptr;
    qmad::db::DbQuery* QADDDICOMFIELDSTOUSERS = nullptr;
    qmad::db::DbQuery* QCREATEACTIVEDIRUSER = nullptr;
    qmad::db::DbQuery* QADDADUSERNAMETOVARDGIVARE = nullptr;
    qmad::db::DbQuery* QADDADUSERNAMETOKLINVARDGIVARE = nullptr;
    qmad::db::DbQuery* QACTIVEDIRUSER = nullptr;
    qmad::db::DbQuery* QFIELDCOUNTERS = nullptr;  // parameters tablename, fieldname (text 50)
    qmad::db::DbQuery* QUSEAD = nullptr;
    qmad::db::DbQuery* QUSESSO = nullptr;
    qmad::db::DbQuery* QUSEDOMAIN = nullptr;
    qmad::db::DbQuery* QUSEDNSDEFAULT = nullptr;
    qmad::db::DataSource* DataSource1 = nullptr;  // QQUILLMORADACCESS
    qmad::db::DataSource* DataSource2 = nullptr;  // QUSEAD
    qmad::db::DataSource* DataSource3 = nullptr;  // QUSESSO
    qmad::db::DataSource* DataSource4 = nullptr;  // QUSEDOMAIN
    qmad::db::DataSource* DataSource5 = nullptr;  // QUSEDNSDEFAULT
    TLbBlowfish* LbBlowfish1 = nullptr;           // ECB; key set by FormCreate
    // Icons of the account tree by image index (see UserImage).
    QList<QIcon> UserImages;

    // ---- State shared with the subsystems ----
    QString CurrentServer;
    QString CurrentDatabase;
    TKey128 BlowfishKey{};
    std::shared_ptr<qmad::adsi::IADsContainer> DomainContainer;
    bool FLoadingRights = false;  // true only while the rights lookup sets dbReadOnly

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Building the window (UqmadusermainControls.cpp).
    void buildWindow();
    void buildSqlLogin(QWidget* client);
    void buildDatabaseChoice(QWidget* client);
    void buildDomainLogin(QWidget* client);
    void buildRightsArea(QWidget* client);
    void buildRightsFields(QWidget* parent);
    void buildBottomButtons(QWidget* client);
    void buildMenu();
    void buildComponents();
    void buildAccountTree();
    void arrangeTabOrder();

    void applyBlowfishKeySetting();
    void fillServerList();
    void centreOnScreen();

    qmad::app::DefaultButtonFilter* defaultButtons_ = nullptr;
    qmad::app::SqlWaitCursor sqlWaitCursor_;
};
