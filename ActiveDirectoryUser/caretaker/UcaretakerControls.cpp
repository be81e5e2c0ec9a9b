// Building the caretaker editor: controls, positions, bindings and tab order.
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QShortcut>

#include "AccessibleNames.h"
#include "CaretakerRecord.h"
#include "DBEdit.h"
#include "DBLookupCombo.h"
#include "DBMemo.h"
#include "DataSource.h"
#include "DbQuery.h"
#include "Messages.h"
#include "PostalCodeValidator.h"
#include "Ucaretaker.h"
#include "Uqmadusermain.h"

using qmad::db::DataSource;
using qmad::db::DBEdit;
using qmad::db::DBLookupCombo;
using qmad::db::DBMemo;
using qmad::db::DbQuery;

namespace {

// The window's client size; the bottom strip takes 41 of the 519 pixels and the group gets the
// other 478.
constexpr int kClientWidth = 396;
constexpr int kClientHeight = 519;
constexpr int kStripHeight = 41;

// Inside the group: labels stand above their fields, one row every kRowStep pixels.
constexpr int kLeft = 8;
constexpr int kFirstLabelTop = 20;
// Row r has its label at 20 + 44r and its field 16 pixels lower. The notes row 7 has its label at
// 328 and its field at 344, and 344 + 112 = 456 fits inside the 478-pixel group.
constexpr int kRowStep = 44;
constexpr int kLabelHeight = 16;
constexpr int kFieldHeight = 22;
constexpr int kFullWidth = 380;
constexpr int kMemoHeight = 112;

// The width of the type drop-down list in characters, passed to setListWidthChars.
constexpr int kTypeListChars = 30;

// Sets the objectName and returns the same widget, so a control can be created and named in one
// expression; the tests find every control by this name.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

int labelTop(int row) {
    return kFirstLabelTop + row * kRowStep;
}

int fieldTop(int row) {
    return labelTop(row) + kLabelHeight;
}

}  // namespace

void TfrmCareTaker::buildWindow() {
    setObjectName(QStringLiteral("frmCareTaker"));
    setWindowTitle(QStringLiteral("Edit Caretaker properties"));
    // Fixed dialog border: no resizing, no help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // A fixed size keeps all the hard-coded geometry below valid.
    setFixedSize(kClientWidth, kClientHeight);

    // The order matters: the queries and data sources must exist before bindFields, every control
    // before arrangeTabOrder, and the final size before centreOnScreen.
    buildComponents();
    buildProperties();
    buildButtons();
    bindFields();
    arrangeTabOrder();
    centreOnScreen();
}

void TfrmCareTaker::buildComponents() {
    // All three queries run on the main window's connection, so their reads and writes share its
    // transaction.
    qmad::db::DbConnection* connection = main_.DBGetUserADO;
    QVARDGIVARE = new DbQuery(connection, QStringLiteral("QVARDGIVARE"), this);
    QUSERS = new DbQuery(connection, QStringLiteral("QUSERS"), this);
    QVGTYP = new DbQuery(connection, QStringLiteral("QVGTYP"), this);
    qmad::caretaker::prepareCaretakerQueries(*QVARDGIVARE, *QUSERS, *QVGTYP);

    // Each data source gets a component name and one query, and its data errors go to
    // ShowGeneralError.
    auto source = [this](const char* name, DbQuery* query) {
        auto* ds = named(new DataSource(this), name);
        ds->setQuery(query);
        // A bound control that cannot start editing reports here; the keystroke changes
        // nothing.
        connect(ds, &DataSource::dataError, this,
                [](const QString& text) { ShowGeneralError(text); });
        return ds;
    };
    DataSource1 = source("DataSource1", QVARDGIVARE);
    DataSource2 = source("DataSource2", QUSERS);
}

void TfrmCareTaker::buildProperties() {
    GroupBox1 = named(new QGroupBox(QStringLiteral("Caretaker properties"), this), "GroupBox1");
    // The group fills the window above the button strip.
    GroupBox1->setGeometry(0, 0, kClientWidth, kClientHeight - kStripHeight);

    auto label = [this](const char* name, const QString& caption, int row, int left, int width) {
        auto* l = named(new QLabel(caption, GroupBox1), name);
        l->setGeometry(left, labelTop(row), width, kLabelHeight);
        return l;
    };
    auto edit = [this](const char* name, int row, int left, int width) {
        auto* e = named(new DBEdit(GroupBox1), name);
        e->setGeometry(left, fieldTop(row), width, kFieldHeight);
        return e;
    };

    // 1: name and account key, both from the directory.
    Label1 = label("Label1", QStringLiteral("Name: (from AD)"), 0, kLeft, 186);
    DBEdit4 = edit("DBEdit4", 0, kLeft, 186);
    Label2 = label("Label2", QStringLiteral("Username: (from AD)"), 0, 202, 186);
    DBEdit1 = edit("DBEdit1", 0, 202, 186);
    // Both values come from the directory, so they are shown but cannot be typed into.
    DBEdit4->setReadOnly(true);
    DBEdit1->setReadOnly(true);

    // 2: personal identity number, title, caretaker type.
    Label3 = label("Label3", QStringLiteral("Personnr:"), 1, kLeft, 110);
    DBEdit4e = edit("DBEdit4e", 1, kLeft, 110);
    DBEdit4e->setFocusPolicy(Qt::ClickFocus);  // reached by the mouse only, never by Tab
    Label4 = label("Label4", QStringLiteral("Titel:"), 1, 126, 110);
    DBEdit5 = edit("DBEdit5", 1, 126, 110);
    Label5 = label("Label5", QStringLiteral("Vårdgivartyp:"), 1, 244, 144);
    wwDBLookupCombo1 = named(new DBLookupCombo(GroupBox1), "wwDBLookupCombo1");
    wwDBLookupCombo1->setGeometry(244, fieldTop(1), 144, kFieldHeight);

    // 3: address (wide) and signature code.
    Label6 = label("Label6", QStringLiteral("Adress:"), 2, kLeft, 254);
    DBEdit6 = edit("DBEdit6", 2, kLeft, 254);
    Label7 = label("Label7", QStringLiteral("Signatur kod:"), 2, 270, 118);
    DBEdit3 = edit("DBEdit3", 2, 270, 118);
    // The signature code is echoed as asterisks; the tests see this as QLineEdit::Password.
    DBEdit3->setPasswordChar(QLatin1Char('*'));

    // 4: care-of address.
    Label8 = label("Label8", QStringLiteral("CoAdress:"), 3, kLeft, 254);
    DBEdit7 = edit("DBEdit7", 3, kLeft, 254);

    // 5: postal code (narrow) and town.
    Label9 = label("Label9", QStringLiteral("Postnr:"), 4, kLeft, 64);
    DBEdit12 = edit("DBEdit12", 4, kLeft, 64);
    // The validator belongs to the field and filters each keystroke. Codes that are accepted but
    // unfinished are caught later by hasAcceptableInput in BitBtn5Click.
    DBEdit12->setValidator(new qmad::db::PostalCodeValidator(DBEdit12));
    Label10 = label("Label10", QStringLiteral("Ort:"), 4, 80, 182);
    DBEdit13 = edit("DBEdit13", 4, 80, 182);

    // 6: e-mail, full width.
    Label11 = label("Label11", QStringLiteral("E-post:"), 5, kLeft, kFullWidth);
    DBEdit2 = edit("DBEdit2", 5, kLeft, kFullWidth);

    // 7: telephones.
    Label12 = label("Label12", QStringLiteral("Tel hem:"), 6, kLeft, 186);
    DBEdit10 = edit("DBEdit10", 6, kLeft, 186);
    Label13 = label("Label13", QStringLiteral("Tel arb:"), 6, 202, 186);
    DBEdit11 = edit("DBEdit11", 6, 202, 186);

    // 8: notes, full width and several lines high.
    Label14 = label("Label14", QStringLiteral("Övrigt:"), 7, kLeft, kFullWidth);
    DBMemo1 = named(new DBMemo(GroupBox1), "DBMemo1");
    DBMemo1->setGeometry(kLeft, fieldTop(7), kFullWidth, kMemoHeight);

    // Pairs each label with the control it captions. The tests expect each label's buddy to be the
    // control listed with it here.
    const QList<std::pair<QLabel*, QWidget*>> buddies = {
        {Label1, DBEdit4},          {Label2, DBEdit1},   {Label3, DBEdit4e}, {Label4, DBEdit5},
        {Label5, wwDBLookupCombo1}, {Label6, DBEdit6},   {Label7, DBEdit3},  {Label8, DBEdit7},
        {Label9, DBEdit12},         {Label10, DBEdit13}, {Label11, DBEdit2}, {Label12, DBEdit10},
        {Label13, DBEdit11},        {Label14, DBMemo1}};
    for (const auto& [l, field] : buddies)
        qmad::app::nameByLabel(l, field);
}

void TfrmCareTaker::buildButtons() {
    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setGeometry(0, kClientHeight - kStripHeight, kClientWidth, kStripHeight);

    BitBtn5 = named(new QPushButton(QStringLiteral("OK"), Panel1), "BitBtn5");
    // The buttons sit right-aligned in 83-pixel slots: OK at 396 − 166 = 230 and Cancel at 313,
    // each 75 wide.
    BitBtn5->setGeometry(kClientWidth - 2 * 83, 8, 75, 25);
    // As the default button, OK is pressed by Enter in a single-line field.
    BitBtn5->setDefault(true);
    BitBtn7 = named(new QPushButton(QStringLiteral("Cancel"), Panel1), "BitBtn7");
    BitBtn7->setGeometry(kClientWidth - 83, 8, 75, 25);

    // Goes through BitBtn5Click, which can return early and leave the dialog open.
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    // Closing without a handler: the pending rows die with the editor's queries.
    connect(BitBtn7, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCareTaker::bindFields() {
    // Every caretaker column is bound through DataSource1 (QVARDGIVARE); only the signature code
    // below uses DataSource2 (QUSERS).
    const QList<std::pair<DBEdit*, const char*>> caretakerFields = {
        {DBEdit4, "VARDGIVARE"}, {DBEdit1, "ADUSERNAME"}, {DBEdit4e, "Personnr"},
        {DBEdit5, "Titel"},      {DBEdit6, "Adress"},     {DBEdit7, "ADRESS2"},
        {DBEdit12, "POSTNR"},    {DBEdit13, "ORT"},       {DBEdit2, "EMAIL"},
        {DBEdit10, "TELHEM"},    {DBEdit11, "TELJOBB"}};
    for (const auto& [edit, field] : caretakerFields) {
        edit->setDataSource(DataSource1);
        edit->setDataField(QLatin1String(field));
    }
    DBMemo1->setDataSource(DataSource1);
    DBMemo1->setDataField(QStringLiteral("NOTE"));

    wwDBLookupCombo1->setDataSource(DataSource1);
    wwDBLookupCombo1->setDataField(QStringLiteral("TYP"));
    // The combo stores TYP in the caretaker row and shows the TYPBESKRIVNING of the QVGTYP row
    // that has the same TYP.
    wwDBLookupCombo1->setLookupQuery(QVGTYP);
    wwDBLookupCombo1->setLookupKeyField(QStringLiteral("TYP"));
    wwDBLookupCombo1->setLookupListField(QStringLiteral("TYPBESKRIVNING"));
    wwDBLookupCombo1->setListWidthChars(kTypeListChars);

    DBEdit3->setDataSource(DataSource2);
    DBEdit3->setDataField(QStringLiteral("SIGNKOD"));
}

void TfrmCareTaker::arrangeTabOrder() {
    // Reading order; Personnr is left out (it takes no Tab focus).
    const QList<QWidget*> order = {DBEdit4,  DBEdit1,  DBEdit5,  wwDBLookupCombo1, DBEdit6,
                                   DBEdit3,  DBEdit7,  DBEdit12, DBEdit13,         DBEdit2,
                                   DBEdit10, DBEdit11, DBMemo1,  BitBtn5,          BitBtn7};
    // Links each widget to the next one: 15 widgets give 14 links, ending with OK and then Cancel.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Tab passes Personnr by; Alt+P reaches it, so the editor works from the keyboard alone.
    auto* personnr = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_P), this);
    personnr->setObjectName(QStringLiteral("PersonnrShortcut"));
    connect(personnr, &QShortcut::activated, DBEdit4e,
            [this] { DBEdit4e->setFocus(Qt::ShortcutFocusReason); });
    // The description tells assistive tools about the shortcut, because Tab never lands on this
    // field.
    DBEdit4e->setAccessibleDescription(QStringLiteral("Nås med Alt+P"));
}

void TfrmCareTaker::centreOnScreen() {
    // Uses the main window's screen, or failing that the primary screen; with neither, the dialog
    // keeps its position.
    QScreen* screen = main_.screen() ? main_.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centres the dialog in the screen's available area. For example, with a 1920-pixel-wide area
    // and a width of 396, the left edge comes to 960 − 198 = 762.
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}
