// Building the controls and components of the main window.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "CoverPanel.h"
#include "DBCheckBox.h"
#include "DBComboBox.h"
#include "DataSource.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DefaultButtonFilter.h"
#include "LbClass.h"
#include "Messages.h"
#include "PasswordEcho.h"
#include "Uqmadusermain.h"
#include "UserImages.h"

using qmad::app::CoverPanel;
using qmad::db::DataSource;
using qmad::db::DBCheckBox;
using qmad::db::DBComboBox;
using qmad::db::DbQuery;

namespace {

// Client area 792 x 528: three stage boxes across the top, the rights area in the middle,
// the separating line and the three buttons at the bottom right.
constexpr QRect kGroupBox1(6, 4, 246, 152);
// Rectangles in client-area pixels. The top boxes run 6..252, 258..476 and 482..786, leaving 6 px
// gaps and a 6 px right margin within 792. The rights area spans y 160..486.
constexpr QRect kGroupBox2(258, 4, 218, 152);
constexpr QRect kGroupBox5(482, 4, 304, 152);
constexpr QRect kGroupBox3(6, 160, 780, 326);
constexpr QRect kBevel1(6, 491, 780, 2);
// The buttons are 82 wide with 6 px gaps: 528..610, 616..698 and 704..786. They end at y 524,
// which leaves 4 px within 528.
constexpr QRect kBitBtn5(528, 498, 82, 26);
constexpr QRect kBitBtn7(616, 498, 82, 26);
constexpr QRect kBitBtn3(704, 498, 82, 26);
const QColor kSilver(0xC0, 0xC0, 0xC0);
// Colour of the read-right check box's caption.
const QColor kGreen(0x00, 0x80, 0x00);

// Sets the object name and returns the same pointer, so a widget can be created and named in one
// expression.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// When a buddy is given, the label and its buddy are handed to nameByLabel; without one, the label
// only gets its object name.
QLabel* label(const QString& text, const char* name, QWidget* parent, QWidget* buddy = nullptr) {
    auto* l = named(new QLabel(text, parent), name);
    if (buddy)
        qmad::app::nameByLabel(l, buddy);
    return l;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    return named(new QPushButton(text, parent), name);
}

QLineEdit* lineEdit(const char* name, QWidget* parent) {
    return named(new QLineEdit(parent), name);
}

// Each switch stores its state in its source's COUNTER field: checked writes "1" and unchecked
// writes "0".
DBCheckBox* switchBox(const QString& caption, const char* name, DataSource* source,
                      QWidget* parent) {
    auto* box = named(new DBCheckBox(parent), name);
    box->setText(caption);
    box->setDataSource(source);
    box->setDataField(QStringLiteral("COUNTER"));
    box->setValueChecked(QStringLiteral("1"));
    box->setValueUnchecked(QStringLiteral("0"));
    return box;
}

// A null field leaves the box bound to a data source but to no field (DBCheckBox12).
DBCheckBox* rightsBox(const QString& caption, const char* name, const char* field,
                      DataSource* source, QWidget* parent) {
    auto* box = named(new DBCheckBox(parent), name);
    box->setText(caption);
    box->setDataSource(source);
    if (field)
        box->setDataField(QString::fromLatin1(field));
    return box;
}

// Scales the font the widget already has. Under the 8 pt client font, a factor of 1.25 gives 10
// pt.
void setLargeFont(QWidget* w, qreal factor = 1.4) {
    QFont f = w->font();
    f.setPointSizeF(f.pointSizeF() * factor);
    w->setFont(f);
}

}  // namespace

void TfrmQMADUserMain::buildWindow() {
    setObjectName(QStringLiteral("frmQMADUserMain"));
    // CustomizeWindowHint with an explicit list gives a title, a system menu, and minimise and
    // close buttons; no maximise button is listed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(qmad::app::programIcon());

    // Must come first. The check boxes and the user-type box take DataSource pointers, and
    // buildAccountTree reads UserImages; both are made here.
    buildComponents();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // Fixed to match the rectangle constants above, which assume a 792 x 528 client area.
    client->setFixedSize(792, 528);
    QFont clientFont = client->font();  // the compact type the layout was drawn for
    clientFont.setPointSizeF(8);
    // The font is set before any child exists, so every control built below inherits 8 pt.
    client->setFont(clientFont);
    setCentralWidget(client);

    buildSqlLogin(client);
    buildDatabaseChoice(client);
    buildDomainLogin(client);
    buildRightsArea(client);
    buildBottomButtons(client);
    buildMenu();
    // Runs only after every control in the list has been created.
    arrangeTabOrder();

    // The cover panels lie over their boxes; they start shown (FormCreate raises them).
    Panel1 = named(new CoverPanel(QStringLiteral("Anslut till SQL-servern"), GroupBox2, client),
                   "Panel1");
    // Each panel is given the group box it covers, so it can only be made after that box's build
    // step.
    Panel2 = named(new CoverPanel(QStringLiteral("Öppna databasen"), GroupBox5, client), "Panel2");
    Panel4 =
        named(new CoverPanel(QStringLiteral("Logga in på domänen"), GroupBox3, client), "Panel4");

    // Save and Cancel are handed to the filter, which serves Enter and Esc across the window.
    defaultButtons_ = new qmad::app::DefaultButtonFilter(this, BitBtn5, BitBtn7);
    // The size hint is taken after the menu bar is set, so the fixed window size covers the menu
    // bar plus the fixed client area; the window cannot be resized.
    setFixedSize(sizeHint());
}

void TfrmQMADUserMain::buildComponents() {
    DBGetUserADO = named(new qmad::db::DbConnection(this), "DBGetUserADO");
    DBGetUserADO->setProvider(QStringLiteral("SQLOLEDB.1"));
    DBGetUserADO->setLoginPrompt(false);
    // These two signals show the wait cursor and take it away again.
    connect(DBGetUserADO, &qmad::db::DbConnection::willExecute, this,
            &TfrmQMADUserMain::DBGetUserADOWillExecute);
    connect(DBGetUserADO, &qmad::db::DbConnection::executeComplete, this,
            &TfrmQMADUserMain::DBGetUserADOExecuteComplete);

    auto query = [this](const char* name) {
        // The name goes both to the DbQuery constructor and to objectName. The window is the
        // parent, so FormClose's findChildren reaches every query.
        return named(new DbQuery(DBGetUserADO, QString::fromLatin1(name), this), name);
    };
    QDIVERSE = query("QDIVERSE");
    QQUILLMORADACCESS = query("QQUILLMORADACCESS");
    // Declared here with type and size, so the code that opens this query only sets the value.
    QQUILLMORADACCESS->declareParam(QStringLiteral("grpnamn"), qmad::db::ParamType::String, 255);
    QCREATEQUILLMORADACCESS = query("QCREATEQUILLMORADACCESS");
    QCREATEQUILLMORTs32ADACCESS = query("QCREATEQUILLMORTs32ADACCESS");
    QCREATEQUILLMORYVADACCESS = query("QCREATEQUILLMORYVADACCESS");
    QCREATEQUILLMORLM32ADACCESS = query("QCREATEQUILLMORLM32ADACCESS");
    QCREATEQUILLMORSTENADACCESS = query("QCREATEQUILLMORSTENADACCESS");
    QADDDICOMFIELDSTOUSERS = query("QADDDICOMFIELDSTOUSERS");
    QCREATEACTIVEDIRUSER = query("QCREATEACTIVEDIRUSER");
    QADDADUSERNAMETOVARDGIVARE = query("QADDADUSERNAMETOVARDGIVARE");
    QADDADUSERNAMETOKLINVARDGIVARE = query("QADDADUSERNAMETOKLINVARDGIVARE");
    QACTIVEDIRUSER = query("QACTIVEDIRUSER");
    QFIELDCOUNTERS = query("QFIELDCOUNTERS");
    // Both parameters of the counter query are text of at most 50 characters.
    QFIELDCOUNTERS->declareParam(QStringLiteral("tablename"), qmad::db::ParamType::String, 50);
    QFIELDCOUNTERS->declareParam(QStringLiteral("fieldname"), qmad::db::ParamType::String, 50);
    QUSEAD = query("QUSEAD");
    QUSESSO = query("QUSESSO");
    QUSEDOMAIN = query("QUSEDOMAIN");
    QUSEDNSDEFAULT = query("QUSEDNSDEFAULT");

    // Makes a named data source over one query; a bound control's editing error is reported
    // through ShowGeneralError.
    auto source = [this](const char* name, DbQuery* q) {
        auto* ds = named(new DataSource(this), name);
        ds->setQuery(q);
        // A bound control that cannot start editing reports here; the action changes nothing.
        connect(ds, &DataSource::dataError, this,
                [](const QString& text) { ShowGeneralError(text); });
        return ds;
    };
    DataSource1 = source("DataSource1", QQUILLMORADACCESS);
    DataSource2 = source("DataSource2", QUSEAD);
    DataSource3 = source("DataSource3", QUSESSO);
    DataSource4 = source("DataSource4", QUSEDOMAIN);
    DataSource5 = source("DataSource5", QUSEDNSDEFAULT);

    LbBlowfish1 = named(new TLbBlowfish(this), "LbBlowfish1");
    // The key itself is set later by FormCreate, after journal.ini has been read.
    LbBlowfish1->SetCipherMode(cmECB);

    UserImages = qmad::app::userImageIcons();
}

void TfrmQMADUserMain::buildSqlLogin(QWidget* client) {
    GroupBox1 =
        named(new QGroupBox(QStringLiteral("SQL-användare med sysadmin rättigheter"), client),
              "GroupBox1");
    GroupBox1->setGeometry(kGroupBox1);

    ComboBox1 = named(new QComboBox(GroupBox1), "ComboBox1");
    // Editable, so a server name can be typed in or placed there by selectSavedServer.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);  // Enter saves; it adds no entry
    edUsername = lineEdit("edUsername", GroupBox1);
    edPassword = lineEdit("edPassword", GroupBox1);
    // The password field shows asterisks in place of the typed text.
    qmad::app::setAsteriskEcho(edPassword);
    // Each label is made after its buddy field because it takes the buddy's pointer.
    Label3 = label(QStringLiteral("SQL-Server:"), "Label3", GroupBox1, ComboBox1);
    Label1 = label(QStringLiteral("Användarnamn:"), "Label1", GroupBox1, edUsername);
    Label2 = label(QStringLiteral("Lösenord:"), "Label2", GroupBox1, edPassword);
    BitBtn1 = button(QStringLiteral("Anslut till SQL-servern"), "BitBtn1", GroupBox1);

    auto* grid = new QGridLayout(GroupBox1);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->setVerticalSpacing(6);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(edUsername, 1, 1);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(edPassword, 2, 1);
    // The connect button spans both columns, and only the field column (1) stretches.
    grid->addWidget(BitBtn1, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
}

void TfrmQMADUserMain::buildDatabaseChoice(QWidget* client) {
    GroupBox2 = named(new QGroupBox(QStringLiteral("Välj den databas som skall användas"), client),
                      "GroupBox2");
    GroupBox2->setGeometry(kGroupBox2);
    // Starts disabled; the box keeps its own enabled state whether or not Panel1 covers it.
    GroupBox2->setEnabled(false);

    ComboBox2 = named(new QListWidget(GroupBox2), "ComboBox2");
    // Only one database can be chosen at a time.
    ComboBox2->setSelectionMode(QAbstractItemView::SingleSelection);
    ComboBox2->setAccessibleName(QStringLiteral("Databaser"));
    BitBtn2 = button(QStringLiteral("Öppna databasen"), "BitBtn2", GroupBox2);

    auto* box = new QVBoxLayout(GroupBox2);
    box->setContentsMargins(8, 6, 8, 8);
    box->addWidget(ComboBox2, 1);
    box->addWidget(BitBtn2);
}

void TfrmQMADUserMain::buildDomainLogin(QWidget* client) {
    GroupBox5 = named(new QGroupBox(QStringLiteral("Logga in på Domänen"), client), "GroupBox5");
    GroupBox5->setGeometry(kGroupBox5);

    Edit3 = lineEdit("Edit3", GroupBox5);
    Label11 = label(QStringLiteral("NT-domän:"), "Label11", GroupBox5, Edit3);
    BitBtn6 = button(QStringLiteral("Logga in"), "BitBtn6", GroupBox5);

    Panel3 = named(new QFrame(GroupBox5), "Panel3");
    Panel3->setFrameShape(QFrame::Box);
    Panel3->setFrameShadow(QFrame::Plain);
    RadioButton1 =
        named(new QRadioButton(QStringLiteral("Använd aktuellt konto"), Panel3), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("Annat"), Panel3), "RadioButton2");
    // The two radio buttons share the parent Panel3, so they are mutually exclusive.
    RadioButton1->setChecked(true);
    Edit1 = lineEdit("Edit1", Panel3);
    Edit2 = lineEdit("Edit2", Panel3);
    qmad::app::setAsteriskEcho(Edit2);
    Label9 = label(QStringLiteral("Användarnamn:"), "Label9", Panel3, Edit1);
    Label10 = label(QStringLiteral("Lösenord:"), "Label10", Panel3, Edit2);
    // toggled fires both when "Annat" is checked and when it is unchecked, so the fields follow
    // every change.
    connect(RadioButton2, &QRadioButton::toggled, this, &TfrmQMADUserMain::RadioButton2Click);
    // Called once by hand, because checking RadioButton1 above never toggled RadioButton2 and so
    // the handler has not yet run.
    RadioButton2Click();  // disabled and silver until "Annat" is chosen

    auto* inner = new QGridLayout(Panel3);
    inner->setContentsMargins(6, 4, 6, 4);
    inner->setVerticalSpacing(3);
    inner->addWidget(RadioButton1, 0, 0, 1, 2);
    inner->addWidget(RadioButton2, 0, 2);
    inner->addWidget(Label9, 1, 0);
    inner->addWidget(Edit1, 1, 1, 1, 2);
    inner->addWidget(Label10, 2, 0);
    inner->addWidget(Edit2, 2, 1, 1, 2);
    inner->setColumnStretch(1, 1);

    auto* grid = new QGridLayout(GroupBox5);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->addWidget(Label11, 0, 0);
    grid->addWidget(Edit3, 0, 1);
    grid->addWidget(BitBtn6, 0, 2);
    // The frame with the radio buttons and credentials spans all three columns below the domain
    // row.
    grid->addWidget(Panel3, 1, 0, 1, 3);
    grid->setColumnStretch(1, 1);
}

void TfrmQMADUserMain::buildRightsArea(QWidget* client) {
    GroupBox3 = named(new QGroupBox(QStringLiteral("NT-användare eller grupp som skall få "
                                                   "rättigheter till Quillmor program"),
                                    client),
                      "GroupBox3");
    GroupBox3->setGeometry(kGroupBox3);
    // Starts disabled, like GroupBox2.
    GroupBox3->setEnabled(false);

    // Left: search and the account tree.
    Edit4 = lineEdit("Edit4", GroupBox3);
    Label4 = label(QStringLiteral("Sök:"), "Label4", GroupBox3, Edit4);
    btnSearchAD = button(QStringLiteral("Sök"), "btnSearchAD", GroupBox3);
    // The search button starts disabled.
    btnSearchAD->setEnabled(false);
    cbAlreadyRights =
        named(new QCheckBox(QStringLiteral("Visa endast de som redan har rättigheter"), GroupBox3),
              "cbAlreadyRights");
    buildAccountTree();

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(Label4);
    searchRow->addWidget(Edit4, 1);
    searchRow->addWidget(btnSearchAD);
    auto* left = new QVBoxLayout;
    left->addLayout(searchRow);
    left->addWidget(cbAlreadyRights);
    left->addWidget(trUser, 1);
    // Says when the tree is not the whole answer (a search stopped or cut short); hidden
    // otherwise.
    lblListState = named(new QLabel(GroupBox3), "lblListState");
    lblListState->setWordWrap(true);
    lblListState->setVisible(false);
    left->addWidget(lblListState);

    // Right: product, switches, service account and the selected account's rights.
    ComboBox3 = named(new QComboBox(GroupBox3), "ComboBox3");
    ComboBox3->addItems({QStringLiteral("Morvik"), QStringLiteral("Tessel32"),
                         QStringLiteral("Ylva"), QStringLiteral("Lumen32"),
                         QStringLiteral("Sten")});
    // The list is filled, but no product is chosen at start.
    ComboBox3->setCurrentIndex(-1);
    setLargeFont(ComboBox3, 1.25);
    Label6 = label(QStringLiteral("Sätt rättigheter för:"), "Label6", GroupBox3, ComboBox3);
    setLargeFont(Label6, 1.25);
    BitBtn8 = button(QStringLiteral("Add/Edit AD-user..."), "BitBtn8", GroupBox3);
    BitBtn8->setToolTip(QStringLiteral(
        "Välj/redigera den AD-användare som används av programmen för att hämta information "
        "om övriga användare på AD:et"));
    // Starts disabled.
    BitBtn8->setEnabled(false);

    DBCheckBox3 = switchBox(QStringLiteral("Activate ActiveDirectory"), "DBCheckBox3", DataSource2,
                            GroupBox3);
    DBCheckBox4 =
        switchBox(QStringLiteral("Use SingleSignOn"), "DBCheckBox4", DataSource3, GroupBox3);
    DBCheckBox13 = switchBox(QStringLiteral("Använd Domän vid inloggning"), "DBCheckBox13",
                             DataSource4, GroupBox3);
    DBCheckBox14 = switchBox(QStringLiteral("DNS-namnet på domänen som standard"), "DBCheckBox14",
                             DataSource5, GroupBox3);

    GroupBox6 =
        named(new QGroupBox(QStringLiteral("Användarens egenskaper"), GroupBox3), "GroupBox6");
    Label5 = label(QStringLiteral("(none)"), "Label5", GroupBox6);
    dbReadOnly =
        named(new QCheckBox(QStringLiteral("Ge användaren Läsrättighet"), GroupBox6), "dbReadOnly");
    dbReadOnly->setLayoutDirection(Qt::RightToLeft);  // caption left of the box
    QFont bold = dbReadOnly->font();
    bold.setBold(true);
    dbReadOnly->setFont(bold);
    QPalette green = dbReadOnly->palette();
    // Both roles are set because styles differ in which one they use to draw a check box caption.
    green.setColor(QPalette::WindowText, kGreen);
    green.setColor(QPalette::ButtonText, kGreen);
    dbReadOnly->setPalette(green);
    // The read-right box and the caretaker button start disabled.
    dbReadOnly->setEnabled(false);
    BitBtn4 = button(QStringLiteral("Add/Edit caretaker..."), "BitBtn4", GroupBox6);
    BitBtn4->setEnabled(false);
    buildRightsFields(GroupBox6);

    auto* grantRow = new QHBoxLayout;
    grantRow->addWidget(dbReadOnly);
    grantRow->addStretch(1);
    grantRow->addWidget(BitBtn4);
    auto* props = new QVBoxLayout(GroupBox6);
    props->setContentsMargins(8, 4, 8, 6);
    props->setSpacing(4);
    props->addWidget(Label5);
    props->addLayout(grantRow);
    props->addWidget(GroupBox4, 1);

    auto* productRow = new QHBoxLayout;
    productRow->addWidget(Label6);
    productRow->addWidget(ComboBox3);
    productRow->addStretch(1);
    productRow->addWidget(BitBtn8);
    auto* switches = new QGridLayout;
    switches->setVerticalSpacing(2);
    switches->addWidget(DBCheckBox3, 0, 0);
    switches->addWidget(DBCheckBox4, 1, 0);
    switches->addWidget(DBCheckBox13, 0, 1);
    switches->addWidget(DBCheckBox14, 1, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(productRow);
    right->addLayout(switches);
    right->addWidget(GroupBox6, 1);

    auto* area = new QHBoxLayout(GroupBox3);
    area->setContentsMargins(8, 6, 8, 8);
    area->addLayout(left, 4);
    // Width is split between the tree side and the rights side in the ratio 4 to 9.
    area->addLayout(right, 9);
}

void TfrmQMADUserMain::buildAccountTree() {
    trUser = named(new QTreeView(GroupBox3), "trUser");
    trUser->setAccessibleName(QStringLiteral("Användare och grupper"));
    // Entries cannot be edited in place, and one whole row is selected at a time.
    trUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    trUser->setSelectionMode(QAbstractItemView::SingleSelection);
    trUser->setSortingEnabled(false);
    trUser->setIndentation(19);
    // Top-level entries show no expand decoration.
    trUser->setRootIsDecorated(false);
    trUser->setHeaderHidden(true);
    trUser->setUniformRowHeights(true);
    trUser->setIconSize(QSize(16, 16));

    auto* model = new QStandardItemModel(trUser);
    model->setObjectName(QStringLiteral("trUserModel"));
    // Until a search runs, the tree holds these two hint rows. They carry the person image and
    // AccountTagHint, so handlers can tell them apart from accounts.
    for (const QString& hint :
         {QStringLiteral("Fyll i sökrutan ovan och tryck på \"Sök\""),
          QStringLiteral("Alla objekt i det anslutna Active Directoryt visas här")}) {
        // value() returns an empty icon when UserImages has no such index.
        auto* item = new QStandardItem(UserImages.value(UserImagePerson), hint);
        item->setData(int(UserImagePerson), AccountImageRole);
        item->setData(int(AccountTagHint), AccountTagRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    // The model's parent is trUser, so the model is deleted with the view.
    trUser->setModel(model);
}

void TfrmQMADUserMain::buildRightsFields(QWidget* parent) {
    GroupBox4 = named(new QGroupBox(parent), "GroupBox4");
    GroupBox4->setEnabled(false);

    DBComboBox1 = named(new DBComboBox(GroupBox4), "DBComboBox1");
    DBComboBox1->setItems({QStringLiteral("System"), QStringLiteral("Ordinary"),
                           QStringLiteral("FTV"), QStringLiteral("Security")});
    DBComboBox1->setDataSource(DataSource1);
    DBComboBox1->setDataField(QStringLiteral("QMUSERTYPE"));
    Label51 = label(QStringLiteral("Användartyp:"), "Label51", GroupBox4, DBComboBox1);

    auto box = [this](const QString& caption, const char* name, const char* field) {
        return rightsBox(caption, name, field, DataSource1, GroupBox4);
    };
    DBCheckBox1 = box(QStringLiteral("Skrivrättighet"), "DBCheckBox1", "QMWRITEACCESS");
    DBCheckBox2 = box(QStringLiteral("Signeringsrätt"), "DBCheckBox2", "QMSIGNRIGHTS");
    DBCheckBox5 = box(QStringLiteral("Skriv DICOMDir"), "DBCheckBox5", "WRITEONLYDICOMDIR");
    DBCheckBox12 = box(QStringLiteral("(Not impl.)"), "DBCheckBox12", nullptr);
    // This box has no field, so it is kept unchecked and disabled.
    DBCheckBox12->setChecked(false);
    DBCheckBox12->setEnabled(false);
    DBCheckBox7 =
        box(QStringLiteral("Skriv endast PRESENTATION"), "DBCheckBox7", "WRITEONLYPRESENTATION");
    DBCheckBox8 =
        box(QStringLiteral("Läs endast PRESENTATION"), "DBCheckBox8", "READONLYPRESENTATION");
    DBCheckBox9 =
        box(QStringLiteral("Radera DICOMDir/Bildkatalog"), "DBCheckBox9", "DELETEDICOMDIR");
    DBCheckBox10 = box(QStringLiteral("Radera PRESENTATION"), "DBCheckBox10", "DELETEPRESENTATION");
    DBCheckBox11 =
        box(QStringLiteral("Radera PROCESSING/Signerade"), "DBCheckBox11", "DELETEPROCESSING");
    DBCheckBox6 = box(QStringLiteral("Läs endast DICOMDir"), "DBCheckBox6", "READONLYDICOMDIR");

    // Reading order, left to right and top to bottom: the user type, then the boxes.
    auto* typeBox = new QVBoxLayout;
    typeBox->setSpacing(1);
    typeBox->addWidget(Label51);
    typeBox->addWidget(DBComboBox1);
    typeBox->addStretch(1);
    auto* grid = new QGridLayout(GroupBox4);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(1);
    // The user-type column spans all five rows of check boxes.
    grid->addLayout(typeBox, 0, 0, 5, 1);
    const QList<DBCheckBox*> boxes = {DBCheckBox1,  DBCheckBox2, DBCheckBox5, DBCheckBox12,
                                      DBCheckBox7,  DBCheckBox8, DBCheckBox9, DBCheckBox10,
                                      DBCheckBox11, DBCheckBox6};
    // Two boxes per row, in columns 1 and 2. For example, i = 3 (DBCheckBox12) goes to row 1,
    // column 2, and the ten boxes fill rows 0 to 4.
    for (int i = 0; i < boxes.size(); ++i)
        grid->addWidget(boxes[i], i / 2, 1 + i % 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
}

void TfrmQMADUserMain::buildBottomButtons(QWidget* client) {
    Bevel1 = named(new QFrame(client), "Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(kBevel1);

    BitBtn5 = button(QStringLiteral("Save"), "BitBtn5", client);
    BitBtn5->setGeometry(kBitBtn5);
    // Save is the default button.
    BitBtn5->setDefault(true);
    BitBtn7 = button(QStringLiteral("Cancel"), "BitBtn7", client);
    BitBtn7->setGeometry(kBitBtn7);
    BitBtn3 = button(QStringLiteral("Stäng"), "BitBtn3", client);
    BitBtn3->setGeometry(kBitBtn3);
    // close() goes through closeEvent, so FormClose runs here as well.
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmQMADUserMain::buildMenu() {
    MainMenu1 = named(new QMenuBar(this), "MainMenu1");
    setMenuBar(MainMenu1);
    Arkiv1 = named(MainMenu1->addMenu(QStringLiteral("&Arkiv")), "Arkiv1");
    Avsluta1 = named(Arkiv1->addAction(QStringLiteral("&Avsluta")), "Avsluta1");
    N1 = named(MainMenu1->addMenu(QStringLiteral("&?")), "N1");
    Hjlp1 = named(N1->addAction(QStringLiteral("&Hjälp...")), "Hjlp1");
    N2 = named(N1->addSeparator(), "N2");
    Om1 = named(N1->addAction(QStringLiteral("&Om...")), "Om1");
    ConnectGuarded(Avsluta1, &QAction::triggered, this, [this] { Avsluta1Click(); });
    ConnectGuarded(Hjlp1, &QAction::triggered, this, [this] { Hjlp1Click(); });
    ConnectGuarded(Om1, &QAction::triggered, this, [this] { Om1Click(); });
}

void TfrmQMADUserMain::arrangeTabOrder() {
    // Tab follows the stages from left to right, then the search side, the switches and the rights
    // fields, and ends with the bottom buttons.
    const QList<QWidget*> order = {
        ComboBox1,   edUsername,  edPassword,      BitBtn1,      ComboBox2,    BitBtn2,
        Edit3,       BitBtn6,     RadioButton1,    RadioButton2, Edit1,        Edit2,
        Edit4,       btnSearchAD, cbAlreadyRights, trUser,       ComboBox3,    BitBtn8,
        DBCheckBox3, DBCheckBox4, DBCheckBox13,    DBCheckBox14, dbReadOnly,   BitBtn4,
        DBComboBox1, DBCheckBox1, DBCheckBox2,     DBCheckBox5,  DBCheckBox12, DBCheckBox7,
        DBCheckBox8, DBCheckBox9, DBCheckBox10,    DBCheckBox11, DBCheckBox6,  BitBtn5,
        BitBtn7,     BitBtn3};
    // Chains each neighbouring pair: ComboBox1 leads to edUsername, edUsername to edPassword, and
    // so on up to BitBtn3.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
