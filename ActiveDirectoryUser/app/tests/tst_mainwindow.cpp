// The main window driven through its controls: what it shows at start, the stage covers,
// the settings it reads, its menu, closing, the default and cancel keys, the message box.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "BlowfishKey.h"
#include "CoverPanel.h"
#include "DBCheckBox.h"
#include "DBComboBox.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "IniFile.h"
#include "LbClass.h"
#include "MainWindowFactory.h"
#include "Messages.h"
#include "ModalAnswerer.h"
#include "Profile.h"
#include "ProgramFolder.h"
#include "ServerChoice.h"
#include "TestServer.h"
#include "Uqmadusermain.h"
#include "UserImages.h"

using qmad::testsupport::ModalAnswerer;

namespace {

const char* const kCaption = "Active Directory Administratör för Morvik/Tessel32/Ylva/Lumen32 1.70";

// The text a control shows: a button's or label's caption, a group box's title.
QString captionOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return {};
}

bool isInside(QWidget* w, QWidget* ancestor) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<TfrmQMADUserMain> window_;

    void writeIni(const QByteArray& bytes) {
        QFile f(folder_->filePath("journal.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The shell alone: the window with none of the subsystems' handlers.
    TfrmQMADUserMain& createWindow() {
        window_ = std::make_unique<TfrmQMADUserMain>();
        window_->FormCreate();
        return *window_;
    }
    TfrmQMADUserMain& showWindow() {
        TfrmQMADUserMain& w = window_ ? *window_ : createWindow();
        w.show();
        QApplication::setActiveWindow(&w);
        if (!QTest::qWaitForWindowActive(&w))
            qWarning("window not active");
        return w;
    }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        SetProgramFolderForTesting(folder_->path());
    }
    void cleanup() {
        window_.reset();
        SetProgramFolderForTesting({});
        QVERIFY(!QApplication::overrideCursor());
    }

    void windowCaptionSizeAndFolder() {
        TfrmQMADUserMain& w = createWindow();
        QCOMPARE(w.windowTitle(), QString::fromUtf8(kCaption));
        QCOMPARE(w.objectName(), QString("frmQMADUserMain"));
        QCOMPARE(w.centralWidget()->size(), QSize(792, 528));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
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
        auto row = [](const char* name, const char* kind, const QString& caption, bool enabled,
                      int checked, bool visible) {
            QTest::newRow(name) << QString(name) << QString(kind) << caption << enabled << checked
                                << visible;
        };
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
        TfrmQMADUserMain& w = showWindow();
        const QList<QWidget*> found = w.findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        QWidget* c = found.first();
        QVERIFY2(c->inherits(kind.toLatin1()), c->metaObject()->className());
        if (!caption.isEmpty() || qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c))
            QCOMPARE(captionOf(c), caption);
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
        QCOMPARE(w.edPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                  w.edPassword),
                 int('*'));
        QCOMPARE(w.ComboBox2->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(w.ComboBox3->isEditable(), false);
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
        QCOMPARE(w.dbReadOnly->layoutDirection(), Qt::RightToLeft);
        QVERIFY(w.dbReadOnly->font().bold());
        QCOMPARE(w.dbReadOnly->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
        QVERIFY(w.GroupBox4->title().isEmpty());
        QVERIFY(w.BitBtn5->isDefault());
    }

    void dataAwareBindings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("checkedValue");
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
        auto* box = w.findChild<qmad::db::DBCheckBox*>(name);
        QVERIFY(box);
        QCOMPARE(box->dataSource()->objectName(), source);
        QCOMPARE(box->dataField(), field);
        QCOMPARE(box->valueChecked(), checkedValue);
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
        for (const QString& name : queries) {
            auto* q = w.findChild<qmad::db::DbQuery*>(name);
            QVERIFY2(q, qPrintable(name));
            QCOMPARE(q->connection(), w.DBGetUserADO);
        }
        QCOMPARE(w.DataSource1->query(), w.QQUILLMORADACCESS);
        QCOMPARE(w.DataSource2->query(), w.QUSEAD);
        QCOMPARE(w.DataSource3->query(), w.QUSESSO);
        QCOMPARE(w.DataSource4->query(), w.QUSEDOMAIN);
        QCOMPARE(w.DataSource5->query(), w.QUSEDNSDEFAULT);
        QVERIFY(w.QQUILLMORADACCESS->param("grpnamn").isNull());
        QVERIFY(!w.DBGetUserADO->isOpen());
        QCOMPARE(w.DBGetUserADO->objectName(), QString("DBGetUserADO"));
        QCOMPARE(w.LbBlowfish1->objectName(), QString("LbBlowfish1"));
        QCOMPARE(w.LbBlowfish1->CipherMode(), cmECB);
        QVERIFY(!w.DomainContainer);
        QVERIFY(!w.FLoadingRights);
        QVERIFY(w.CurrentServer.isEmpty());
        QVERIFY(w.CurrentDatabase.isEmpty());
        QCOMPARE(w.NextFieldCounter("VARDGIVARE", "vardgivarenr"), -1);
        w.nextFieldCounterImpl = [](const QString& t, const QString& f) {
            return t == "Users" && f == "LopNr" ? 7 : 0;
        };
        QCOMPARE(w.NextFieldCounter("Users", "LopNr"), 7);
    }

    void menu() {
        TfrmQMADUserMain& w = createWindow();
        const QList<QAction*> top = w.MainMenu1->actions();
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QString("&Arkiv"));
        QCOMPARE(top[1]->text(), QString("&?"));
        const QList<QAction*> arkiv = w.Arkiv1->actions();
        QCOMPARE(arkiv.size(), 1);
        QCOMPARE(arkiv[0]->text(), QString("&Avsluta"));
        const QList<QAction*> help = w.N1->actions();
        QCOMPARE(help.size(), 3);
        QCOMPARE(help[0]->text(), QString::fromUtf8("&Hjälp..."));
        QVERIFY(help[1]->isSeparator());
        QCOMPARE(help[2]->text(), QString("&Om..."));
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
        TfrmQMADUserMain& w = showWindow();
        auto* p = w.findChild<qmad::app::CoverPanel*>(panel);
        auto* b = w.findChild<QGroupBox*>(box);
        QVERIFY(p && b);
        QCOMPARE(p->text(), caption);
        QCOMPARE(p->geometry(), b->geometry());
        QVERIFY(p->alignment() & Qt::AlignHCenter);
        QCOMPARE(p->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
        QVERIFY(p->isVisible());
        QVERIFY(!b->isVisible());
        QCOMPARE(w.centralWidget()->childAt(b->geometry().center()), static_cast<QWidget*>(p));
        // Uncovering shows the box with the enabled state it had; covering hides it again.
        const bool enabled = b->isEnabled();
        p->hide();
        QVERIFY(b->isVisible());
        QCOMPARE(b->isEnabled(), enabled);
        QVERIFY(w.centralWidget()->childAt(b->geometry().center()) != p);
        p->show();
        p->raise();
        QVERIFY(!b->isVisible());
        b->setEnabled(true);  // enabled under its panel (a later stage) stays hidden
        QVERIFY(!b->isVisible());
    }

    void coveredStagesAreNotReachableByTab() {
        TfrmQMADUserMain& w = showWindow();
        w.ComboBox1->setFocus();
        QSet<QWidget*> reached;
        for (int i = 0; i < 80; ++i) {
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            reached.insert(f);
            QTest::keyClick(f, Qt::Key_Tab);
        }
        for (QWidget* f : reached) {
            for (QWidget* box :
                 {static_cast<QWidget*>(w.GroupBox2), static_cast<QWidget*>(w.GroupBox5),
                  static_cast<QWidget*>(w.GroupBox3)})
                QVERIFY2(!isInside(f, box), qPrintable(f->objectName()));
        }
        for (QWidget* expected :
             {static_cast<QWidget*>(w.edUsername), static_cast<QWidget*>(w.edPassword),
              static_cast<QWidget*>(w.BitBtn1), static_cast<QWidget*>(w.BitBtn5),
              static_cast<QWidget*>(w.BitBtn7), static_cast<QWidget*>(w.BitBtn3)})
            QVERIFY2(reached.contains(expected), qPrintable(expected->objectName()));

        // The domain login uncovered: its fields come into the Tab order, in order.
        w.Panel2->hide();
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
        QVERIFY(l && l->buddy());
        QCOMPARE(l->buddy()->objectName(), field);
    }

    void listsHaveAccessibleNames() {
        TfrmQMADUserMain& w = createWindow();
        QVERIFY(!w.trUser->accessibleName().isEmpty());
        QVERIFY(!w.ComboBox2->accessibleName().isEmpty());
    }

    void accountTreeStartsWithTwoHints() {
        TfrmQMADUserMain& w = createWindow();
        QAbstractItemModel* m = w.trUser->model();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->index(0, 0).data().toString(),
                 QString::fromUtf8("Fyll i sökrutan ovan och tryck på \"Sök\""));
        QCOMPARE(m->index(1, 0).data().toString(),
                 QString("Alla objekt i det anslutna Active Directoryt visas här"));
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(m->index(r, 0).data(AccountImageRole).toInt(), 0);
            QCOMPARE(m->index(r, 0).data(AccountTagRole).toInt(), int(AccountTagHint));
            QVERIFY(!m->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
            QVERIFY(!(m->flags(m->index(r, 0)) & Qt::ItemIsEditable));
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
        QCOMPARE(w.UserImages.size(), 5);
        const QList<QPixmap> pictures = qmad::app::userImagePixmaps();
        QCOMPARE(pictures.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(pictures[i].size(), QSize(16, 16));
            const QImage img = pictures[i].toImage();
            QCOMPARE(img.pixelColor(0, 0).alpha(), 0);  // transparent background
            for (int j = 0; j < i; ++j)
                QVERIFY(img != pictures[j].toImage());
            const QImage selected = w.UserImages[i]
                                        .pixmap(16, 16, QIcon::Selected)
                                        .toImage()
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage normal = w.UserImages[i]
                                      .pixmap(16, 16, QIcon::Normal)
                                      .toImage()
                                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(selected,
                     pictures[0].toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
            QCOMPARE(normal, img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }

    void savedValuesFillFieldsAtStart() {
        writeIni(
            "[DBUser]\r\nSQLServer=SRV\\SQLEXPRESS\r\nUsername=sa\r\n"
            "[Domain]\r\nLast=CLINIC\r\n");
        TfrmQMADUserMain& w = createWindow();
        QCOMPARE(w.edUsername->text(), QString("sa"));
        QCOMPARE(w.Edit3->text(), QString("CLINIC"));
        QCOMPARE(w.edPassword->text(), QString());
        // No server announces itself here: the saved one stands in the box as typed text.
        QCOMPARE(w.ComboBox1->count(), 0);
        QCOMPARE(w.ComboBox1->currentText(), QString("SRV\\SQLEXPRESS"));
    }

    void noSettingsFileStartsEmpty() {
        TfrmQMADUserMain& w = createWindow();
        QCOMPARE(w.edUsername->text(), QString());
        QCOMPARE(w.Edit3->text(), QString());
        QCOMPARE(w.ComboBox1->currentText(), QString());
        QVERIFY(!QFile::exists(folder_->filePath("journal.ini")));  // reading creates nothing
    }

    void savedServerSelection_data() {
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        const QStringList list = {"ALPHA", "SRV\\SQLEXPRESS", "beta"};
        QTest::newRow("exact") << list << "ALPHA" << 0 << "ALPHA";
        QTest::newRow("letter case differs") << list << "srv\\sqlexpress" << 1 << "SRV\\SQLEXPRESS";
        QTest::newRow("lower-case entry") << list << "BETA" << 2 << "beta";
        QTest::newRow("not discovered") << list << "GAMMA" << -1 << "";
        QTest::newRow("prefix only") << list << "ALPH" << -1 << "";
        QTest::newRow("nothing saved") << list << "" << -1 << "";
        const QString longName = QString(85, u'S');
        QTest::newRow("saved name cut at 79 no longer matches")
            << QStringList({longName}) << longName.left(79) << -1 << "";
        QTest::newRow("no server listed: saved name as typed text")
            << QStringList() << "SRV\\SQLEXPRESS" << -1 << "SRV\\SQLEXPRESS";
        QTest::newRow("no server listed, nothing saved") << QStringList() << "" << -1 << "";
    }
    void savedServerSelection() {
        QFETCH(QStringList, servers);
        QFETCH(QString, saved);
        QFETCH(int, index);
        QFETCH(QString, text);
        QComboBox box;
        box.setEditable(true);
        box.addItems(servers);
        qmad::app::selectSavedServer(&box, saved);
        QCOMPARE(box.currentIndex(), index);
        QCOMPARE(box.currentText(), text);
    }

    // With no server discovered, a saved name that was cut on reading is not put into the
    // box: "Anslut" would try a wrong name. A name of exactly 79 characters is whole.
    void cutSavedServerIsNotOfferedAtStart_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("offered");
        QTest::newRow("79 characters: whole") << 79 << true;
        QTest::newRow("80 characters: cut") << 80 << false;
        QTest::newRow("200 characters: cut") << 200 << false;
    }
    void cutSavedServerIsNotOfferedAtStart() {
        QFETCH(int, length);
        QFETCH(bool, offered);
        const QString name = QString(length, u'S');
        writeIni("[DBUser]\r\nSQLServer=" + name.toUtf8() + "\r\nUsername=sa\r\n");
        TfrmQMADUserMain& w = createWindow();
        if (w.ComboBox1->count() != 0)
            QSKIP("server discovery found servers on this network");
        QCOMPARE(w.ComboBox1->currentText(), offered ? name : QString());
        QCOMPARE(w.edUsername->text(), QString("sa"));
    }

    // A settings file that cannot be written (here a link, which is never followed) is told
    // once, naming the file, however many values the run tries to save.
    void failedSettingsWriteIsToldOnce() {
        const QString target = folder_->filePath("elsewhere.ini");
        QVERIFY(QFile::link(target, folder_->filePath("journal.ini")));
        qmad::settings::resetWriteFailureNoticeForTesting();
        ModalAnswerer answer;
        answer.pressOk();
        createWindow();
        WriteIniString("DBUser", "SQLServer", "SRV");
        WriteIniString("DBUser", "Username", "sa");
        WriteIniString("Domain", "Last", "CLINIC");
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.seen().size(), 1);
        QCOMPARE(answer.last().title, QString("Information"));
        QVERIFY2(answer.last().text.contains(folder_->filePath("journal.ini")),
                 qPrintable(answer.last().text));
        QCOMPARE(answer.unexpected(), 0);
        QVERIFY(!QFile::exists(target));
        qmad::settings::resetWriteFailureNoticeForTesting();
    }

    void cipherKeyFromSettings() {
        writeIni("[Cipher]\r\nKey=00112233445566778899AABBCCDDEEFF\r\n");
        TfrmQMADUserMain& w = createWindow();
        const TKey128 expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        QVERIFY(w.BlowfishKey == expected);
    }

    void missingCipherKeyUsesBuiltInKey() {
        TfrmQMADUserMain& w = createWindow();
        QVERIFY(w.BlowfishKey == DefaultBlowfishKey());
        // The component encrypts with the window's key.
        TLbBlowfish same;
        same.SetKey(DefaultBlowfishKey());
        QCOMPARE(w.LbBlowfish1->EncryptString("anna"), same.EncryptString("anna"));
    }

    void malformedCipherKeyIsReportedWithoutTheKey() {
        const QByteArray secret = "0011223344556677SECRETxxCCDDEEFF";
        writeIni("[Cipher]\r\nKey=" + secret + "\r\n");
        ModalAnswerer answer;
        answer.pressOk();
        TfrmQMADUserMain& w = createWindow();
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.seen().size(), 1);
        const auto shown = answer.last();
        QCOMPARE(shown.title, QString("Information"));
        QVERIFY(shown.text.contains("Cipher"));
        QVERIFY(!shown.text.contains(QString::fromLatin1(secret)));
        QVERIFY(!shown.text.contains("SECRET"));
        QVERIFY(w.BlowfishKey == DefaultBlowfishKey());
        QCOMPARE(answer.unexpected(), 0);
    }

    void missingHelpDocumentMessage() {
        TfrmQMADUserMain& w = showWindow();
        ModalAnswerer answer;
        answer.pressOk();
        w.Hjlp1->trigger();
        QVERIFY(answer.waitUntilAnswered());
        const QString expected = QString::fromUtf8(
                                     "Hittade inte hjälpfilen: \"Databaskonto för Quillmor "
                                     "mjukvara.doc\" i katalogen ") +
                                 folder_->path() + "/!";
        QCOMPARE(answer.last().text, expected);
        QCOMPARE(answer.last().title, QString("Information"));
        QVERIFY(answer.last().text.endsWith("/!"));
    }

    void presentHelpDocumentIsOpened() {
        const QString doc =
            folder_->filePath(QString::fromUtf8("Databaskonto för Quillmor mjukvara.doc"));
        QFile f(doc);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        TfrmQMADUserMain& w = showWindow();
        ModalAnswerer answer;
        w.Hjlp1->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0].toLocalFile(), doc);
        QTest::qWait(50);
        QCOMPARE(answer.seen().size(), 0);
    }

    void aboutMenuOpensAboutBox() {
        window_ = CreateMainWindow();
        TfrmQMADUserMain& w = showWindow();
        ModalAnswerer answer;
        answer.pressOk();
        w.Om1->trigger();
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.last().className, QString("TAboutBox"));
        QCOMPARE(answer.last().title, QString("Om Quillmor Active Directory useradministration"));
        QVERIFY(w.findChildren<QDialog*>().isEmpty());  // destroyed when closed
    }

    // Closing however the window is closed drops what was not saved.
    void closingRollsBackOpenTransaction_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Stäng") << "BitBtn3";
        QTest::newRow("Avsluta") << "Avsluta1";
        QTest::newRow("close box") << "close";
    }
    void closingRollsBackOpenTransaction() {
        QFETCH(QString, how);
        qmad::testsupport::TestServer server;
        server.createDatabaseFromStatements(
            "x", {"CREATE TABLE dbo.T (ID int NOT NULL, NAME varchar(20) NULL, "
                  "CONSTRAINT PK_T PRIMARY KEY CLUSTERED (ID))",
                  "INSERT INTO T (ID, NAME) VALUES (1, 'kept')"});
        TfrmQMADUserMain& w = showWindow();
        w.DBGetUserADO->setConnectionString(server.connectionString("x"));
        w.DBGetUserADO->open();
        w.DBGetUserADO->beginTrans();
        w.QDIVERSE->setSql({"INSERT INTO T (ID, NAME) VALUES (2, 'dropped')"});
        w.QDIVERSE->execSQL();
        w.QUSEAD->setSql({"SELECT * FROM T", "WHERE ID = 1"});
        w.QUSEAD->open();
        w.QUSEAD->edit();
        w.QUSEAD->fieldByName("NAME").setAsString("changed");

        if (how == "BitBtn3")
            QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
        else if (how == "Avsluta1")
            w.Avsluta1->trigger();
        else
            w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(!w.DBGetUserADO->isOpen());
        QVERIFY(!w.QUSEAD->isActive());
        QCOMPARE(server.queryScalar("x", "SELECT COUNT(*) FROM T").toInt(), 1);
        QCOMPARE(server.queryScalar("x", "SELECT NAME FROM T WHERE ID = 1").toString(),
                 QString("kept"));
    }

    void closingWithoutConnectionIsQuiet() {
        TfrmQMADUserMain& w = showWindow();
        ModalAnswerer answer;
        QVERIFY(w.close());
        QTest::qWait(30);
        QCOMPARE(answer.seen().size(), 0);
    }

    // Every command shows the wait cursor while it runs and restores it afterwards.
    void sqlWaitCursorWhileCommandsRun() {
        qmad::testsupport::TestServer server;
        server.createDatabaseFromStatements(
            "x", {"CREATE TABLE dbo.T (ID int NOT NULL, CONSTRAINT PK_T PRIMARY KEY "
                  "CLUSTERED (ID))"});
        TfrmQMADUserMain& w = createWindow();
        QList<int> shapes;
        connect(w.DBGetUserADO, &qmad::db::DbConnection::willExecute, &w, [&shapes] {
            shapes << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape())
                                                      : -1);
        });
        w.DBGetUserADO->setConnectionString(server.connectionString("x"));
        w.DBGetUserADO->open();
        w.QDIVERSE->setSql({"INSERT INTO T (ID) VALUES (1)"});
        w.QDIVERSE->execSQL();
        QVERIFY(!QApplication::overrideCursor());
        w.QDIVERSE->setSql({"SELECT * FROM T"});
        w.QDIVERSE->open();
        QVERIFY(!QApplication::overrideCursor());
        w.QDIVERSE->setSql({"SELECT * FROM NO_SUCH_TABLE"});
        QVERIFY_THROWS_EXCEPTION(qmad::db::DbError, w.QDIVERSE->open());
        QVERIFY(!QApplication::overrideCursor());  // a failed command restores it too
        QVERIFY(shapes.size() >= 3);
        for (int shape : shapes)
            QCOMPARE(shape, int(Qt::BusyCursor));
        w.close();
    }

    // "Annat" enables its credential fields; "Använd aktuellt konto" greys them out again.
    void credentialChoice() {
        TfrmQMADUserMain& w = showWindow();
        w.Panel2->hide();
        const QColor silver(0xC0, 0xC0, 0xC0);
        QCOMPARE(w.Edit1->palette().color(QPalette::Base), silver);
        QCOMPARE(w.Edit2->palette().color(QPalette::Base), silver);
        w.Edit1->setText("admin");

        QTest::mouseClick(w.RadioButton2, Qt::LeftButton);
        QVERIFY(w.RadioButton2->isChecked());
        for (QWidget* c : {static_cast<QWidget*>(w.Edit1), static_cast<QWidget*>(w.Edit2),
                           static_cast<QWidget*>(w.Label9), static_cast<QWidget*>(w.Label10)})
            QVERIFY(c->isEnabled());
        const QColor normal = QApplication::palette(w.Edit1).color(QPalette::Base);
        QCOMPARE(w.Edit1->palette().color(QPalette::Base), normal);
        QCOMPARE(w.Edit2->palette().color(QPalette::Base), normal);

        QTest::mouseClick(w.RadioButton1, Qt::LeftButton);
        QVERIFY(!w.Edit1->isEnabled());
        QVERIFY(!w.Label10->isEnabled());
        QCOMPARE(w.Edit2->palette().color(QPalette::Base), silver);
        QCOMPARE(w.Edit1->text(), QString("admin"));  // texts are kept
    }

    // Enter presses Save and Esc presses Cancel, unless a button has the focus (Enter).
    void defaultAndCancelKeys_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("Enter in user name") << "edUsername" << int(Qt::Key_Return) << "BitBtn5";
        QTest::newRow("keypad Enter in password")
            << "edPassword" << int(Qt::Key_Enter) << "BitBtn5";
        QTest::newRow("Enter in server box") << "ComboBox1" << int(Qt::Key_Return) << "BitBtn5";
        QTest::newRow("Enter in domain field") << "Edit3" << int(Qt::Key_Return) << "BitBtn5";
        QTest::newRow("Enter in search field") << "Edit4" << int(Qt::Key_Return) << "BitBtn5";
        QTest::newRow("Enter on a check box")
            << "cbAlreadyRights" << int(Qt::Key_Return) << "BitBtn5";
        QTest::newRow("Enter on a focused button") << "BitBtn1" << int(Qt::Key_Return) << "BitBtn1";
        QTest::newRow("Enter on Cancel") << "BitBtn7" << int(Qt::Key_Return) << "BitBtn7";
        QTest::newRow("Esc in user name") << "edUsername" << int(Qt::Key_Escape) << "BitBtn7";
        QTest::newRow("Esc in domain field") << "Edit3" << int(Qt::Key_Escape) << "BitBtn7";
        QTest::newRow("Esc on a button") << "BitBtn1" << int(Qt::Key_Escape) << "BitBtn7";
    }
    void defaultAndCancelKeys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, pressed);
        TfrmQMADUserMain& w = showWindow();
        w.Panel2->hide();
        w.Panel4->hide();
        w.GroupBox3->setEnabled(true);
        auto* target = w.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QMap<QString, QSignalSpy*> spies;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            spies.insert(b->objectName(), new QSignalSpy(b, &QPushButton::clicked));
        w.edUsername->setText("sa");
        QTest::keyClick(target, Qt::Key(key));
        for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
            QCOMPARE(it.value()->count(), it.key() == pressed ? 1 : 0);
            delete it.value();
        }
        QCOMPARE(w.edUsername->text(), QString("sa"));
        QVERIFY(w.isVisible());
    }

    void enterWithModifierIsNotSave() {
        TfrmQMADUserMain& w = showWindow();
        QSignalSpy save(w.BitBtn5, &QPushButton::clicked);
        QTest::keyClick(w.edUsername, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(save.count(), 0);
    }

    void showInfoBox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Hej!"
                               << "Hej!";
        QTest::newRow("message, empty line, error")
            << "Det gick inte att ansluta till SQL-Servern!\r\rLogin failed"
            << "Det gick inte att ansluta till SQL-Servern!\n\nLogin failed";
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a\nb";
        QTest::newRow("markup stays text") << "<b>x</b>"
                                           << "<b>x</b>";
    }
    void showInfoBox() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        ModalAnswerer answer;
        answer.pressOk();
        ShowInfo(text);  // returns when the box was closed
        QCOMPARE(answer.seen().size(), 1);
        const auto box = answer.last();
        QCOMPARE(box.className, QString("QMessageBox"));
        QCOMPARE(box.title, QString("Information"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QStringList({"OK"}));
        QCOMPARE(box.text, shown);
        QCOMPARE(box.pressed, QString("OK"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
