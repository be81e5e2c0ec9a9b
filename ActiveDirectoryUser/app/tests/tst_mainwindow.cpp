// The main window driven through its controls: what it shows at start, its controls and their
// bindings, the stage covers, the menu, keyboard order and the account tree's start.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "CoverPanel.h"
#include "DBCheckBox.h"
#include "DBComboBox.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "LbClass.h"
#include "MainWindowFixture.h"
#include "ProgramFolder.h"
#include "Uqmadusermain.h"
#include "UserImages.h"

namespace {

// Builds the window through MainWindowFixture and then inspects it by object name and through its
// public members. createWindow only constructs the window, while showWindow also shows it; any
// test that checks visibility, focus, geometry or childAt needs showWindow. QtTest calls init and
// cleanup around every test function and every data row, so each one gets its own window from the
// fixture's setUp and is released by tearDown. Each data-driven test has a _data function that
// fills QTest rows and a test that QFETCHes the columns, and the row tag names the failing case.
// kCaption holds non-ASCII letters, so it is decoded with fromUtf8 before it is compared with the
// title.
const char* const kCaption = "Active Directory Administratör för Morvik/Tessel32/Ylva/Lumen32 1.70";

// The text a control shows: a button's or label's caption, a group box's title.
QString captionOf(QWidget* w) {
    // One cast to QAbstractButton covers push buttons, check boxes and radio buttons, so all three
    // report their text here.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    // Line edits and combo boxes have no caption, so their current text is returned instead, which
    // lets the table check that they start empty.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    // Any other widget, such as a frame, tree or list, yields an empty string. controlTable
    // compares this only when a caption is expected or the control is an edit or combo, so rows
    // for those other widgets pass.
    return {};
}

// True when ancestor is w itself or any widget up its parent chain. The walk stops after a
// top-level widget, whose parentWidget() is null.
bool isInside(QWidget* w, QWidget* ancestor) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

}  // namespace

// moc requires QObject as the first base. Inheriting the fixture as protected gives the tests
// createWindow, showWindow and folder_ without making them part of the test object's public face.
class MainWindowTest : public QObject, protected MainWindowFixture {
    Q_OBJECT

private slots:
    // QtTest runs init before and cleanup after each test function and each data row, so setUp and
    // tearDown always come in pairs.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void windowCaptionSizeAndFolder() {
        TfrmQMADUserMain& w = createWindow();
        QCOMPARE(w.windowTitle(), QString::fromUtf8(kCaption));
        QCOMPARE(w.objectName(), QString("frmQMADUserMain"));
        // The central widget is measured rather than the frame, because the title bar and menu bar
        // add to the outer size. Equal minimum and maximum sizes mean the window cannot be
        // resized.
        QCOMPARE(w.centralWidget()->size(), QSize(792, 528));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        // ProgramFolder() is the fixture's folder plus one trailing slash, so callers can join
        // file names onto it directly.
        QCOMPARE(ProgramFolder(), folder_->path() + "/");
    }

    // Every control by its component name: kind, caption, own enabled state, check state
    // and whether it can be seen at start (false: behind a cover panel).
    void controlTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("checked");  // -1: not a check control
        QTest::addColumn<bool>("visible");
        // Values must be streamed in the order and type the columns were declared. A mismatch
        // fails at run time, so every row goes through this one lambda.
        auto row = [](const char* name, const char* kind, const QString& caption, bool enabled,
                      int checked, bool visible) {
            QTest::newRow(name) << QString(name) << QString(kind) << caption << enabled << checked
                                << visible;
        };
        // u decodes UTF-8 literals that contain Swedish letters. Plain ASCII literals convert to
        // QString implicitly and are passed as they are.
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        // Stage 1
        row("GroupBox1", "QGroupBox", u("SQL-användare med sysadmin rättigheter"), true, -1, true);
        row("Label3", "QLabel", "SQL-Server:", true, -1, true);
        row("ComboBox1", "QComboBox", "", true, -1, true);
        row("Label1", "QLabel", u("Användarnamn:"), true, -1, true);
        row("edUsername", "QLineEdit", "", true, -1, true);
        row("Label2", "QLabel", u("Lösenord:"), true, -1, true);
        row("edPassword", "QLineEdit", "", true, -1, true);
        row("BitBtn1", "QPushButton", "Anslut till SQL-servern", true, -1, true);
        // Stage 2
        row("Panel1", "QLabel", "Anslut till SQL-servern", true, -1, true);
        // GroupBox2 starts disabled and hidden, while its list and button keep their own enabled
        // setting as true. This is why the enabled column reads each control's own flag rather
        // than the effective state.
        row("GroupBox2", "QGroupBox", u("Välj den databas som skall användas"), false, -1, false);
        row("ComboBox2", "QListWidget", "", true, -1, false);
        row("BitBtn2", "QPushButton", u("Öppna databasen"), true, -1, false);
        // Stage 3
        row("Panel2", "QLabel", u("Öppna databasen"), true, -1, true);
        row("GroupBox5", "QGroupBox", u("Logga in på Domänen"), true, -1, false);
        row("Label11", "QLabel", u("NT-domän:"), true, -1, false);
        row("Edit3", "QLineEdit", "", true, -1, false);
        row("BitBtn6", "QPushButton", "Logga in", true, -1, false);
        row("Panel3", "QFrame", "", true, -1, false);
        // RadioButton1 starts checked and RadioButton2 unchecked, which matches Label9 through
        // Edit2 starting disabled. credentialChoice in the actions tests toggles them.
        row("RadioButton1", "QRadioButton", "Använd aktuellt konto", true, 1, false);
        row("RadioButton2", "QRadioButton", "Annat", true, 0, false);
        row("Label9", "QLabel", u("Användarnamn:"), false, -1, false);
        row("Edit1", "QLineEdit", "", false, -1, false);
        row("Label10", "QLabel", u("Lösenord:"), false, -1, false);
        row("Edit2", "QLineEdit", "", false, -1, false);
        // Stage 4
        row("Panel4", "QLabel", u("Logga in på domänen"), true, -1, true);
        row("GroupBox3", "QGroupBox",
            u("NT-användare eller grupp som skall få rättigheter till Quillmor program"), false, -1,
            false);
        row("Label4", "QLabel", u("Sök:"), true, -1, false);
        row("Edit4", "QLineEdit", "", true, -1, false);
        row("btnSearchAD", "QPushButton", u("Sök"), false, -1, false);
        row("cbAlreadyRights", "QCheckBox", "Visa endast de som redan har rättigheter", true, 0,
            false);
        row("trUser", "QTreeView", "", true, -1, false);
        // The data-aware boxes take -1, so their check state is not compared. DBCheckBox12 is the
        // only one checked for a state of 0.
        row("DBCheckBox3", "qmad::db::DBCheckBox", "Activate ActiveDirectory", true, -1, false);
        row("DBCheckBox4", "qmad::db::DBCheckBox", "Use SingleSignOn", true, -1, false);
        row("DBCheckBox13", "qmad::db::DBCheckBox", u("Använd Domän vid inloggning"), true, -1,
            false);
        row("DBCheckBox14", "qmad::db::DBCheckBox", u("DNS-namnet på domänen som standard"), true,
            -1, false);
        row("BitBtn8", "QPushButton", "Add/Edit AD-user...", false, -1, false);
        row("Label6", "QLabel", u("Sätt rättigheter för:"), true, -1, false);
        row("ComboBox3", "QComboBox", "", true, -1, false);
        row("GroupBox6", "QGroupBox", u("Användarens egenskaper"), true, -1, false);
        row("Label5", "QLabel", "(none)", true, -1, false);
        row("dbReadOnly", "QCheckBox", u("Ge användaren Läsrättighet"), false, 0, false);
        row("BitBtn4", "QPushButton", "Add/Edit caretaker...", false, -1, false);
        row("GroupBox4", "QGroupBox", "", false, -1, false);
        row("Label51", "QLabel", u("Användartyp:"), true, -1, false);
        row("DBComboBox1", "qmad::db::DBComboBox", "", true, -1, false);
        row("DBCheckBox1", "qmad::db::DBCheckBox", u("Skrivrättighet"), true, -1, false);
        row("DBCheckBox2", "qmad::db::DBCheckBox", u("Signeringsrätt"), true, -1, false);
        row("DBCheckBox5", "qmad::db::DBCheckBox", "Skriv DICOMDir", true, -1, false);
        // DBCheckBox12 is disabled and, as dataAwareBindings shows, bound to an empty field.
        row("DBCheckBox12", "qmad::db::DBCheckBox", "(Not impl.)", false, 0, false);
        row("DBCheckBox7", "qmad::db::DBCheckBox", "Skriv endast PRESENTATION", true, -1, false);
        row("DBCheckBox8", "qmad::db::DBCheckBox", u("Läs endast PRESENTATION"), true, -1, false);
        row("DBCheckBox9", "qmad::db::DBCheckBox", "Radera DICOMDir/Bildkatalog", true, -1, false);
        row("DBCheckBox10", "qmad::db::DBCheckBox", "Radera PRESENTATION", true, -1, false);
        row("DBCheckBox11", "qmad::db::DBCheckBox", "Radera PROCESSING/Signerade", true, -1, false);
        row("DBCheckBox6", "qmad::db::DBCheckBox", u("Läs endast DICOMDir"), true, -1, false);
        // Always uncovered
        row("Bevel1", "QFrame", "", true, -1, true);
        row("BitBtn5", "QPushButton", "Save", true, -1, true);
        row("BitBtn7", "QPushButton", "Cancel", true, -1, true);
        row("BitBtn3", "QPushButton", u("Stäng"), true, -1, true);
        row("MainMenu1", "QMenuBar", "", true, -1, true);
    }
    void controlTable() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(int, checked);
        QFETCH(bool, visible);
        // A widget of a hidden window reports isVisible false, so without showWindow every row
        // whose visible column is true would fail.
        TfrmQMADUserMain& w = showWindow();
        // findChildren searches recursively and must find exactly one match, so a duplicate object
        // name anywhere in the window fails the row.
        const QList<QWidget*> found = w.findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        QWidget* c = found.first();
        // inherits accepts the named class or any subclass. On failure, the actual class name is
        // printed.
        QVERIFY2(c->inherits(kind.toLatin1()), c->metaObject()->className());
        // Edits and combos are always compared so that an empty expected text is enforced for
        // them. Other controls with an empty expected caption are skipped.
        if (!caption.isEmpty() || qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c))
            QCOMPARE(captionOf(c), caption);
        // isEnabledTo(parent) ignores the parent's own state, so a control inside a disabled group
        // box still reports its own setting. isEnabled would be false for all such controls.
        QCOMPARE(c->isEnabledTo(c->parentWidget()), enabled);  // its own setting
        if (checked >= 0)
            QCOMPARE(int(qobject_cast<QAbstractButton*>(c)->isChecked()), checked);
        QCOMPARE(c->isVisible(), visible);
    }

    void controlDetails() {
        TfrmQMADUserMain& w = createWindow();
        QVERIFY(w.ComboBox1->isEditable());
        QCOMPARE(w.edPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(w.Edit2->echoMode(), QLineEdit::Password);
        // The mask character comes from the style hint, so the style is asked with edPassword as
        // the widget it applies to.
        QCOMPARE(w.edPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                  w.edPassword),
                 int('*'));
        QCOMPARE(w.ComboBox2->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(w.ComboBox3->isEditable(), false);
        // An index of -1 means nothing is selected at start, even though the list holds five
        // entries.
        QCOMPARE(w.ComboBox3->currentIndex(), -1);
        QStringList products;
        for (int i = 0; i < w.ComboBox3->count(); ++i)
            products << w.ComboBox3->itemText(i);
        QCOMPARE(products, QStringList({"Morvik", "Tessel32", "Ylva", "Lumen32", "Sten"}));
        QStringList types;
        for (int i = 0; i < w.DBComboBox1->count(); ++i)
            types << w.DBComboBox1->itemText(i);
        QCOMPARE(types, QStringList({"System", "Ordinary", "FTV", "Security"}));
        QCOMPARE(w.DBComboBox1->currentIndex(), -1);
        QCOMPARE(w.BitBtn8->toolTip(),
                 QString::fromUtf8("Välj/redigera den AD-användare som används av programmen "
                                   "för att hämta information om övriga användare på AD:et"));
        // Right-to-left puts the check box indicator to the right of its text.
        QCOMPARE(w.dbReadOnly->layoutDirection(), Qt::RightToLeft);
        QVERIFY(w.dbReadOnly->font().bold());
        // Dark green text, the same colour the cover panels use in stageCoversAtStart.
        QCOMPARE(w.dbReadOnly->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
        QVERIFY(w.GroupBox4->title().isEmpty());
        // BitBtn5 is the default button, the one Enter presses in the key tests of the actions
        // file.
        QVERIFY(w.BitBtn5->isDefault());
    }

    void dataAwareBindings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("checkedValue");
        // The four top-level switches each have their own data source, read field COUNTER and
        // count as checked at the value 1. The per-user rights all share DataSource1 and use T.
        QTest::newRow("DBCheckBox3") << "DBCheckBox3"
                                     << "DataSource2"
                                     << "COUNTER"
                                     << "1";
        QTest::newRow("DBCheckBox4") << "DBCheckBox4"
                                     << "DataSource3"
                                     << "COUNTER"
                                     << "1";
        QTest::newRow("DBCheckBox13") << "DBCheckBox13"
                                      << "DataSource4"
                                      << "COUNTER"
                                      << "1";
        QTest::newRow("DBCheckBox14") << "DBCheckBox14"
                                      << "DataSource5"
                                      << "COUNTER"
                                      << "1";
        QTest::newRow("DBCheckBox1") << "DBCheckBox1"
                                     << "DataSource1"
                                     << "QMWRITEACCESS"
                                     << "T";
        QTest::newRow("DBCheckBox2") << "DBCheckBox2"
                                     << "DataSource1"
                                     << "QMSIGNRIGHTS"
                                     << "T";
        QTest::newRow("DBCheckBox5") << "DBCheckBox5"
                                     << "DataSource1"
                                     << "WRITEONLYDICOMDIR"
                                     << "T";
        // An empty field name leaves DBCheckBox12 bound to no column.
        QTest::newRow("DBCheckBox12") << "DBCheckBox12"
                                      << "DataSource1"
                                      << ""
                                      << "T";
        QTest::newRow("DBCheckBox7") << "DBCheckBox7"
                                     << "DataSource1"
                                     << "WRITEONLYPRESENTATION"
                                     << "T";
        QTest::newRow("DBCheckBox8") << "DBCheckBox8"
                                     << "DataSource1"
                                     << "READONLYPRESENTATION"
                                     << "T";
        QTest::newRow("DBCheckBox9") << "DBCheckBox9"
                                     << "DataSource1"
                                     << "DELETEDICOMDIR"
                                     << "T";
        QTest::newRow("DBCheckBox10") << "DBCheckBox10"
                                      << "DataSource1"
                                      << "DELETEPRESENTATION"
                                      << "T";
        QTest::newRow("DBCheckBox11") << "DBCheckBox11"
                                      << "DataSource1"
                                      << "DELETEPROCESSING"
                                      << "T";
        QTest::newRow("DBCheckBox6") << "DBCheckBox6"
                                     << "DataSource1"
                                     << "READONLYDICOMDIR"
                                     << "T";
    }
    void dataAwareBindings() {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(QString, field);
        QFETCH(QString, checkedValue);
        TfrmQMADUserMain& w = createWindow();
        // findChild returns null when the name is missing or the object is not a DBCheckBox, so
        // the QVERIFY guards the dereferences below.
        auto* box = w.findChild<qmad::db::DBCheckBox*>(name);
        QVERIFY(box);
        QCOMPARE(box->dataSource()->objectName(), source);
        QCOMPARE(box->dataField(), field);
        QCOMPARE(box->valueChecked(), checkedValue);
        // Every bound box must report captionLeft as true.
        QVERIFY(box->captionLeft());
    }

    void componentsAndQueries() {
        TfrmQMADUserMain& w = createWindow();
        const QStringList queries = {"QDIVERSE",
                                     "QQUILLMORADACCESS",
                                     "QCREATEQUILLMORADACCESS",
                                     "QCREATEQUILLMORTs32ADACCESS",
                                     "QCREATEQUILLMORYVADACCESS",
                                     "QCREATEQUILLMORLM32ADACCESS",
                                     "QCREATEQUILLMORSTENADACCESS",
                                     "QADDDICOMFIELDSTOUSERS",
                                     "QCREATEACTIVEDIRUSER",
                                     "QADDADUSERNAMETOVARDGIVARE",
                                     "QADDADUSERNAMETOKLINVARDGIVARE",
                                     "QACTIVEDIRUSER",
                                     "QFIELDCOUNTERS",
                                     "QUSEAD",
                                     "QUSESSO",
                                     "QUSEDOMAIN",
                                     "QUSEDNSDEFAULT"};
        // Each query must exist under its name and use DBGetUserADO as its connection.
        for (const QString& name : queries) {
            auto* q = w.findChild<qmad::db::DbQuery*>(name);
            QVERIFY2(q, qPrintable(name));
            QCOMPARE(q->connection(), w.DBGetUserADO);
        }
        // Each data source is tied to its own query, and DataSource1 feeds the per-user right
        // boxes.
        QCOMPARE(w.DataSource1->query(), w.QQUILLMORADACCESS);
        QCOMPARE(w.DataSource2->query(), w.QUSEAD);
        QCOMPARE(w.DataSource3->query(), w.QUSESSO);
        QCOMPARE(w.DataSource4->query(), w.QUSEDOMAIN);
        QCOMPARE(w.DataSource5->query(), w.QUSEDNSDEFAULT);
        // The grpnamn parameter starts with a null value.
        QVERIFY(w.QQUILLMORADACCESS->param("grpnamn").isNull());
        // Creating the window must not open the connection; it stays closed until the user
        // connects.
        QVERIFY(!w.DBGetUserADO->isOpen());
        QCOMPARE(w.DBGetUserADO->objectName(), QString("DBGetUserADO"));
        QCOMPARE(w.LbBlowfish1->objectName(), QString("LbBlowfish1"));
        QCOMPARE(w.LbBlowfish1->CipherMode(), cmECB);
        // Before any login, there is no domain container, no rights load is in progress, and no
        // server or database is remembered.
        QVERIFY(!w.DomainContainer);
        QVERIFY(!w.FLoadingRights);
        QVERIFY(w.CurrentServer.isEmpty());
        QVERIFY(w.CurrentDatabase.isEmpty());
        // With no lookup installed, NextFieldCounter returns -1.
        QCOMPARE(w.NextFieldCounter("VARDGIVARE", "vardgivarenr"), -1);
        // nextFieldCounterImpl replaces the lookup. Here it returns 7 only for Users and LopNr,
        // which shows that NextFieldCounter passes the table and field through and returns the
        // lookup's answer.
        w.nextFieldCounterImpl = [](const QString& t, const QString& f) {
            return t == "Users" && f == "LopNr" ? 7 : 0;
        };
        QCOMPARE(w.NextFieldCounter("Users", "LopNr"), 7);
    }

    void menu() {
        TfrmQMADUserMain& w = createWindow();
        const QList<QAction*> top = w.MainMenu1->actions();
        // Exactly two top-level menus exist, and & marks each mnemonic letter.
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QString("&Arkiv"));
        QCOMPARE(top[1]->text(), QString("&?"));
        const QList<QAction*> arkiv = w.Arkiv1->actions();
        QCOMPARE(arkiv.size(), 1);
        QCOMPARE(arkiv[0]->text(), QString("&Avsluta"));
        // N1 is the help menu. Its separator counts as an action, so the three entries are help,
        // separator and about.
        const QList<QAction*> help = w.N1->actions();
        QCOMPARE(help.size(), 3);
        QCOMPARE(help[0]->text(), QString::fromUtf8("&Hjälp..."));
        QVERIFY(help[1]->isSeparator());
        QCOMPARE(help[2]->text(), QString("&Om..."));
        // Each action is reachable by object name as well as through its member, and both must be
        // the same object.
        QCOMPARE(w.findChild<QAction*>("Hjlp1"), w.Hjlp1);
        QCOMPARE(w.findChild<QAction*>("Om1"), w.Om1);
        QCOMPARE(w.findChild<QAction*>("Avsluta1"), w.Avsluta1);
    }

    // At start the three later stages are covered: each panel lies exactly over its box,
    // on top, with its caption centred in green; the box itself cannot be seen.
    void stageCoversAtStart_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("caption");
        // Panel3 is absent from this table: it is a frame inside GroupBox5, not a cover.
        QTest::newRow("Panel1") << "Panel1"
                                << "GroupBox2"
                                << "Anslut till SQL-servern";
        QTest::newRow("Panel2") << "Panel2"
                                << "GroupBox5" << QString::fromUtf8("Öppna databasen");
        QTest::newRow("Panel4") << "Panel4"
                                << "GroupBox3" << QString::fromUtf8("Logga in på domänen");
    }
    void stageCoversAtStart() {
        QFETCH(QString, panel);
        QFETCH(QString, box);
        QFETCH(QString, caption);
        // Geometry, visibility and childAt are only meaningful for a shown, laid-out window.
        TfrmQMADUserMain& w = showWindow();
        auto* p = w.findChild<qmad::app::CoverPanel*>(panel);
        auto* b = w.findChild<QGroupBox*>(box);
        QVERIFY(p && b);
        QCOMPARE(p->text(), caption);
        // Geometry is relative to the parent widget, so equal rectangles require the panel and box
        // to share a parent.
        QCOMPARE(p->geometry(), b->geometry());
        QVERIFY(p->alignment() & Qt::AlignHCenter);
        QCOMPARE(p->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
        QVERIFY(p->isVisible());
        QVERIFY(!b->isVisible());
        // The box is hidden, so childAt at its centre can only find the panel, which proves the
        // panel covers that point.
        QCOMPARE(w.centralWidget()->childAt(b->geometry().center()), static_cast<QWidget*>(p));
        // Uncovering shows the box with the enabled state it had; covering hides it again.
        const bool enabled = b->isEnabled();
        // Nothing here shows the box directly, so the box becoming visible proves that hiding the
        // panel uncovers it.
        p->hide();
        QVERIFY(b->isVisible());
        QCOMPARE(b->isEnabled(), enabled);
        QVERIFY(w.centralWidget()->childAt(b->geometry().center()) != p);
        // show and raise together restore the cover, after which the box is hidden again.
        p->show();
        p->raise();
        QVERIFY(!b->isVisible());
        b->setEnabled(true);  // enabled under its panel (a later stage) stays hidden
        QVERIFY(!b->isVisible());
    }

    void coveredStagesAreNotReachableByTab() {
        TfrmQMADUserMain& w = showWindow();
        // Focus starts in the first stage's server box. Focus only moves within the shown window.
        w.ComboBox1->setFocus();
        QSet<QWidget*> reached;
        // Each of the 80 presses records the focused widget. The set keeps each widget once,
        // however often the Tab chain wraps.
        for (int i = 0; i < 80; ++i) {
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            reached.insert(f);
            QTest::keyClick(f, Qt::Key_Tab);
        }
        // No reached widget may be a covered group box or lie inside one.
        for (QWidget* f : reached) {
            for (QWidget* box :
                 {static_cast<QWidget*>(w.GroupBox2), static_cast<QWidget*>(w.GroupBox5),
                  static_cast<QWidget*>(w.GroupBox3)})
                QVERIFY2(!isInside(f, box), qPrintable(f->objectName()));
        }
        // The first stage's fields and the three bottom buttons must all be reachable by Tab.
        for (QWidget* expected :
             {static_cast<QWidget*>(w.edUsername), static_cast<QWidget*>(w.edPassword),
              static_cast<QWidget*>(w.BitBtn1), static_cast<QWidget*>(w.BitBtn5),
              static_cast<QWidget*>(w.BitBtn7), static_cast<QWidget*>(w.BitBtn3)})
            QVERIFY2(reached.contains(expected), qPrintable(expected->objectName()));

        // The domain login uncovered: its fields come into the Tab order, in order.
        w.Panel2->hide();
        // From the password edit, five Tabs must pass BitBtn1, the domain field, its login button
        // and the checked radio button, then reach Save. Only the checked radio button takes Tab
        // focus, and the disabled Edit1 and Edit2 are skipped.
        w.edPassword->setFocus();
        QStringList order;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, QStringList({"BitBtn1", "Edit3", "BitBtn6", "RadioButton1", "BitBtn5"}));
    }

    void buddies_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::newRow("SQL-Server") << "Label3"
                                    << "ComboBox1";
        QTest::newRow("Användarnamn") << "Label1"
                                      << "edUsername";
        QTest::newRow("Lösenord") << "Label2"
                                  << "edPassword";
        QTest::newRow("NT-domän") << "Label11"
                                  << "Edit3";
        QTest::newRow("Sök") << "Label4"
                             << "Edit4";
        QTest::newRow("Användartyp") << "Label51"
                                     << "DBComboBox1";
        // Label9 and Label10 repeat earlier captions, so their rows are tagged by object name to
        // keep the tags unique.
        QTest::newRow("Label9") << "Label9"
                                << "Edit1";
        QTest::newRow("Label10") << "Label10"
                                 << "Edit2";
        QTest::newRow("Label6") << "Label6"
                                << "ComboBox3";
    }
    void buddies() {
        QFETCH(QString, label);
        QFETCH(QString, field);
        TfrmQMADUserMain& w = createWindow();
        auto* l = w.findChild<QLabel*>(label);
        // A label without a buddy fails here, before buddy() is dereferenced.
        QVERIFY(l && l->buddy());
        QCOMPARE(l->buddy()->objectName(), field);
    }

    void listsHaveAccessibleNames() {
        TfrmQMADUserMain& w = createWindow();
        // The tree and the list show no caption of their own, so each must carry a non-empty
        // accessible name.
        QVERIFY(!w.trUser->accessibleName().isEmpty());
        QVERIFY(!w.ComboBox2->accessibleName().isEmpty());
    }

    void accountTreeStartsWithTwoHints() {
        TfrmQMADUserMain& w = createWindow();
        QAbstractItemModel* m = w.trUser->model();
        // Before any search, the tree holds two top-level hint rows.
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->index(0, 0).data().toString(),
                 QString::fromUtf8("Fyll i sökrutan ovan och tryck på \"Sök\""));
        QCOMPARE(m->index(1, 0).data().toString(),
                 QString("Alla objekt i det anslutna Active Directoryt visas här"));
        for (int r = 0; r < 2; ++r) {
            // Both hints use image index 0, and AccountTagHint marks them as hints rather than
            // accounts.
            QCOMPARE(m->index(r, 0).data(AccountImageRole).toInt(), 0);
            QCOMPARE(m->index(r, 0).data(AccountTagRole).toInt(), int(AccountTagHint));
            // Besides the image index, each row must also supply a decoration icon.
            QVERIFY(!m->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
            QVERIFY(!(m->flags(m->index(r, 0)) & Qt::ItemIsEditable));
            // Hints cannot be edited and have no children.
            QCOMPARE(m->rowCount(m->index(r, 0)), 0);
        }
        QCOMPARE(w.trUser->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(w.trUser->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(w.trUser->indentation(), 19);
        QVERIFY(!w.trUser->isSortingEnabled());
    }

    // Five distinct 16x16 pictures; every one shows picture 0 while its entry is selected.
    void userImages() {
        TfrmQMADUserMain& w = createWindow();
        // UserImages is the window's list of icons, and userImagePixmaps gives their source
        // pictures in the same order.
        QCOMPARE(w.UserImages.size(), 5);
        const QList<QPixmap> pictures = qmad::app::userImagePixmaps();
        QCOMPARE(pictures.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(pictures[i].size(), QSize(16, 16));
            const QImage img = pictures[i].toImage();
            QCOMPARE(img.pixelColor(0, 0).alpha(), 0);  // transparent background
            // Each picture is compared with every earlier one, so all five are pairwise different.
            for (int j = 0; j < i; ++j)
                QVERIFY(img != pictures[j].toImage());
            // Both modes are converted to one pixel format so that only pixels, not storage
            // formats, are compared.
            const QImage selected = w.UserImages[i]
                                        .pixmap(16, 16, QIcon::Selected)
                                        .toImage()
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage normal = w.UserImages[i]
                                      .pixmap(16, 16, QIcon::Normal)
                                      .toImage()
                                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Every icon shows picture 0 in the selected mode and its own picture in the normal
            // mode.
            QCOMPARE(selected,
                     pictures[0].toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
            QCOMPARE(normal, img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
