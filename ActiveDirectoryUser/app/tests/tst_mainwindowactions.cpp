// The main window's actions driven through its controls: the help and about menu items,
// closing however it is closed, the wait cursor, the credential choice, the default and cancel
// keys and the message box.

#include <QDesktopServices>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include "CoverPanel.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "MainWindowFactory.h"
#include "MainWindowFixture.h"
#include "Messages.h"
#include "ModalAnswerer.h"
#include "TestServer.h"

using qmad::testsupport::ModalAnswerer;

namespace {

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Drives TfrmQMADUserMain through its menu actions, buttons, keys and ways of closing, and
    // checks what they cause outside the window. The checks cover message boxes seen by
    // ModalAnswerer, URLs handed to the desktop, rows in a database from TestServer and the
    // application's override cursor. MainWindowFixture supplies the window in init and releases it
    // in cleanup. ModalAnswerer is set up before the action that opens a box, and pressOk arms it
    // to close that box with OK. UrlCatcher is registered as the handler for file URLs, so opening
    // a document only records its URL.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by its name "open", so the name and the QUrl parameter must
    // stay as they are.
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

class MainWindowActionsTest : public QObject, protected MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void missingHelpDocumentMessage() {
        TfrmQMADUserMain& w = showWindow();
        ModalAnswerer answer;
        // Armed before the trigger, so it can close the modal box the action opens.
        answer.pressOk();
        w.Hjlp1->trigger();
        QVERIFY(answer.waitUntilAnswered());
        // The message ends with the folder path, a slash and an exclamation mark, which endsWith
        // checks again below.
        const QString expected = QString::fromUtf8(
                                     "Hittade inte hjälpfilen: \"Databaskonto för Quillmor "
                                     "mjukvara.doc\" i katalogen ") +
                                 folder_->path() + "/!";
        QCOMPARE(answer.last().text, expected);
        QCOMPARE(answer.last().title, QString("Information"));
        QVERIFY(answer.last().text.endsWith("/!"));
    }

    void presentHelpDocumentIsOpened() {
        // An empty file with the help document's name is enough for the window to find it.
        const QString doc =
            folder_->filePath(QString::fromUtf8("Databaskonto för Quillmor mjukvara.doc"));
        QFile f(doc);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        UrlCatcher catcher;
        // The catcher's open slot now receives file URLs. It is unregistered right after the
        // trigger so later tests use the normal handler.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        TfrmQMADUserMain& w = showWindow();
        ModalAnswerer answer;
        w.Hjlp1->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0].toLocalFile(), doc);
        // The short wait gives any box that might follow time to appear before checking that none
        // was seen.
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
        // Three ways to close: the close button, the exit menu action, and the window's own close.
        QTest::newRow("Stäng") << "BitBtn3";
        QTest::newRow("Avsluta") << "Avsluta1";
        QTest::newRow("close box") << "close";
    }
    void closingRollsBackOpenTransaction() {
        QFETCH(QString, how);
        qmad::testsupport::TestServer server;
        // Row 1 is committed before the window connects, so it must survive every way of closing.
        server.createDatabaseFromStatements(
            "x", {"CREATE TABLE dbo.T (ID int NOT NULL, NAME varchar(20) NULL, "
                  "CONSTRAINT PK_T PRIMARY KEY CLUSTERED (ID))",
                  "INSERT INTO T (ID, NAME) VALUES (1, 'kept')"});
        TfrmQMADUserMain& w = showWindow();
        w.DBGetUserADO->setConnectionString(server.connectionString("x"));
        w.DBGetUserADO->open();
        // A transaction is begun, row 2 is inserted and row 1 is edited without being posted. None
        // of these changes may reach the table.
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
        // After closing, the window is hidden, the connection closed and the edited query
        // inactive. The table still holds only row 1 with its old name.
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
        // With no connection open, close returns true, and no box appears during the 30 ms wait.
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
        // willExecute fires before each command, so the lambda records the override cursor shape
        // in force at that moment, or -1 if there is none.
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
        // Opening a missing table throws DbError.
        QVERIFY_THROWS_EXCEPTION(qmad::db::DbError, w.QDIVERSE->open());
        QVERIFY(!QApplication::overrideCursor());  // a failed command restores it too
        // At least three commands are recorded, the insert and both selects, and each ran under
        // the busy cursor.
        QVERIFY(shapes.size() >= 3);
        for (int shape : shapes)
            QCOMPARE(shape, int(Qt::BusyCursor));
        w.close();
    }

    // "Annat" enables its credential fields; "Använd aktuellt konto" greys them out again.
    void credentialChoice() {
        TfrmQMADUserMain& w = showWindow();
        // Hiding Panel2 uncovers the domain stage so its radio buttons can be clicked.
        w.Panel2->hide();
        // Greyed edits also get a silver base colour, not only the disabled state.
        const QColor silver(0xC0, 0xC0, 0xC0);
        QCOMPARE(w.Edit1->palette().color(QPalette::Base), silver);
        QCOMPARE(w.Edit2->palette().color(QPalette::Base), silver);
        w.Edit1->setText("admin");

        QTest::mouseClick(w.RadioButton2, Qt::LeftButton);
        QVERIFY(w.RadioButton2->isChecked());
        for (QWidget* c : {static_cast<QWidget*>(w.Edit1), static_cast<QWidget*>(w.Edit2),
                           static_cast<QWidget*>(w.Label9), static_cast<QWidget*>(w.Label10)})
            QVERIFY(c->isEnabled());
        // Enabled edits go back to the application palette's base colour for a line edit.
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
        // Uncovering the later stages and enabling GroupBox3 makes the domain and search fields
        // focusable.
        w.Panel2->hide();
        w.Panel4->hide();
        w.GroupBox3->setEnabled(true);
        auto* target = w.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QMap<QString, QSignalSpy*> spies;
        // Every push button gets a spy, so the test also proves that no other button fired.
        for (QPushButton* b : w.findChildren<QPushButton*>())
            spies.insert(b->objectName(), new QSignalSpy(b, &QPushButton::clicked));
        // The user name text must survive the key press unchanged.
        w.edUsername->setText("sa");
        QTest::keyClick(target, Qt::Key(key));
        for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
            // Only the expected button is clicked once; every other count is 0. Each spy is freed
            // as it is checked.
            QCOMPARE(it.value()->count(), it.key() == pressed ? 1 : 0);
            delete it.value();
        }
        QCOMPARE(w.edUsername->text(), QString("sa"));
        // Neither key closes the window.
        QVERIFY(w.isVisible());
    }

    void enterWithModifierIsNotSave() {
        TfrmQMADUserMain& w = showWindow();
        QSignalSpy save(w.BitBtn5, &QPushButton::clicked);
        // Ctrl+Return in the user name edit must not press Save.
        QTest::keyClick(w.edUsername, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(save.count(), 0);
    }

    void showInfoBox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Hej!"
                               << "Hej!";
        // A lone CR becomes LF, so two CRs give an empty line between the message and the error.
        QTest::newRow("message, empty line, error")
            << "Det gick inte att ansluta till SQL-Servern!\r\rLogin failed"
            << "Det gick inte att ansluta till SQL-Servern!\n\nLogin failed";
        // CR LF collapses to a single LF.
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a\nb";
        // Markup is passed through as the same characters.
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
        // The box shows a warning icon despite its Information title, and offers only an OK
        // button.
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QStringList({"OK"}));
        QCOMPARE(box.text, shown);
        QCOMPARE(box.pressed, QString("OK"));
    }
};

QTEST_MAIN(MainWindowActionsTest)
#include "tst_mainwindowactions.moc"
