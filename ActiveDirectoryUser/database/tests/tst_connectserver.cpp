// "Anslut till SQL-servern": database list, the remembered database, cover panels, the
// settings written only after success, and a connection string nothing typed can bend.
#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

#include "CoverPanel.h"
#include "DbConnection.h"
#include "StageDriver.h"

using qmad::testsupport::TestServer;

namespace {

// Item texts in row order, so a test can compare the whole list before and after an action.
QStringList listed(const QListWidget* list) {
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

}  // namespace

class ConnectServerTest : public QObject {
    Q_OBJECT
private slots:
    void listsDatabasesAndSelectsRemembered_data();
    void listsDatabasesAndSelectsRemembered();
    void writesServerAndLoginAfterSuccess();
    void emptyUserNameIsWrittenEmpty();
    void connectingAgainCoversLaterStages();
    void typedPasswordCannotRedirectTheConnection();
    void fakeSqlServerAbsentFailsAndKeepsEverything();
    void fakeSqlServerUnusableCaFileFailsAtOnce_data();
    void fakeSqlServerUnusableCaFileFailsAtOnce();
};

// Each row gives the DatabaseName remembered in journal.ini and the name expected to be selected
// after connecting. The case-changed row shows that matching ignores letter case and selects the
// listed spelling. A name that is no longer listed, or no name at all, selects nothing.
void ConnectServerTest::listsDatabasesAndSelectsRemembered_data() {
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("selected");
    QTest::newRow("same spelling") << "Journal"
                                   << "Journal";
    QTest::newRow("other letter case") << "jOURNAL"
                                       << "Journal";
    QTest::newRow("no longer there") << "Gone"
                                     << "";
    QTest::newRow("nothing remembered") << ""
                                        << "";
}

void ConnectServerTest::listsDatabasesAndSelectsRemembered() {
    QFETCH(QString, remembered);
    QFETCH(QString, selected);
    StageDriver driver;
    driver.server().createEmptyDatabase("Journal");
    driver.server().createEmptyDatabase("archive");
    // When nothing is remembered no journal.ini is written, so that row also covers a missing
    // file.
    if (!remembered.isEmpty())
        driver.writeIni("[DBUser]\nDatabaseName=" + remembered + "\n");
    TfrmQMADUserMain& w = driver.start();
    // Panel1 covers the window before any connection and must be uncovered after a successful one.
    QVERIFY(w.Panel1->isCovering());

    QCOMPARE(driver.connectToTestServer(), QStringList());

    // The login's default database shows up beside the product databases.
    QStringList names = listed(w.ComboBox2);
    // Sorted case-insensitively because only the set of names is checked, not the list's own
    // order.
    names.sort(Qt::CaseInsensitive);
    // master is listed even though this test never created it.
    QCOMPARE(names, (QStringList{"archive", "Journal", "master"}));
    QCOMPARE(driver.chosenDatabase(), selected);
    QVERIFY(!w.Panel1->isCovering());
    QVERIFY(w.Panel2->isCovering());
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(w.GroupBox2->isEnabled());
    QVERIFY(w.DBGetUserADO->isOpen());
    // Connecting leaves the connection open without a transaction.
    QVERIFY(!w.DBGetUserADO->inTransaction());
    QCOMPARE(w.CurrentServer, driver.server().folder());
    // CurrentDatabase stays empty: connecting only lists the databases, and opening one is what
    // sets it.
    QCOMPARE(w.CurrentDatabase, QString());
}

void ConnectServerTest::writesServerAndLoginAfterSuccess() {
    StageDriver driver;
    TfrmQMADUserMain& w = driver.start();
    // Empty here means journal.ini does not exist yet, so whatever appears later was written by
    // the connection.
    QVERIFY(driver.iniText().isEmpty());

    // A server typed by hand (the list is empty here) is used and remembered.
    QCOMPARE(driver.connect(driver.server().folder(), "dbadmin", "hemligt"), QStringList());

    QCOMPARE(w.CurrentServer, driver.server().folder());
    const QString ini = driver.iniText();
    QVERIFY2(ini.contains("[DBUser]"), qPrintable(ini));
    QVERIFY2(ini.contains("SQLServer=" + driver.server().folder()), qPrintable(ini));
    QVERIFY2(ini.contains("Username=dbadmin"), qPrintable(ini));
    // Connecting alone writes no DatabaseName, and the typed password is never written.
    QVERIFY2(!ini.contains("DatabaseName"), qPrintable(ini));
    QVERIFY2(!ini.contains("hemligt"), qPrintable(ini));
}

void ConnectServerTest::emptyUserNameIsWrittenEmpty() {
    StageDriver driver;
    driver.writeIni("[DBUser]\nUsername=former\n");
    driver.start();
    QCOMPARE(driver.connect(driver.server().folder(), ""), QStringList());
    const QString ini = driver.iniText();
    // The pattern needs a line that is exactly Username= with nothing after it but an optional CR.
    // The former value must have been overwritten with an empty one, not kept and not removed.
    QVERIFY2(ini.contains(QRegularExpression("(^|\\n)Username=\\r?\\n")), qPrintable(ini));
}

void ConnectServerTest::connectingAgainCoversLaterStages() {
    StageDriver driver;
    driver.server().createDatabase("Product", TestServer::demoScriptPath());
    TfrmQMADUserMain& w = driver.start();
    QVERIFY(driver.openDatabase("Product"));
    QVERIFY(!w.Panel2->isCovering());
    // Hiding Panel4 by hand uncovers the later stage, so the test can show that connecting again
    // covers it once more.
    w.Panel4->hide();  // as after a domain login

    QCOMPARE(driver.connectToTestServer(), QStringList());

    QVERIFY(!w.Panel1->isCovering());
    QVERIFY(w.Panel2->isCovering());
    QVERIFY(w.Panel4->isCovering());
    QCOMPARE(w.CurrentDatabase, QString());
    // The database opened earlier is still remembered, so reconnecting selects Product again while
    // CurrentDatabase is cleared.
    QCOMPARE(driver.chosenDatabase(), QStringLiteral("Product"));
}

void ConnectServerTest::typedPasswordCannotRedirectTheConnection() {
    StageDriver driver;
    TfrmQMADUserMain& w = driver.start();
    // The password holds a double quote and semicolons followed by text shaped like further
    // connection-string keys that name another server and catalog.
    const QString password = QStringLiteral("x\";Data Source=127.0.0.1,1;Initial Catalog=master");

    // The embedded server takes any password: the connection only works when the typed text
    // stayed the password and the server folder stayed the Data Source.
    QCOMPARE(driver.connect(driver.server().folder(), "sa", password), QStringList());

    QVERIFY(w.DBGetUserADO->isOpen());
    const QString text = w.DBGetUserADO->connectionString();
    // The string must still start with the provider and the password, and end with the server
    // folder as Data Source, so the typed keys replaced nothing.
    QVERIFY2(text.startsWith("Provider=SQLOLEDB.1;Password="), qPrintable(text));
    QVERIFY2(text.endsWith(";Persist Security Info=True;User ID=sa;Initial Catalog=;Data Source=" +
                           driver.server().folder()),
             qPrintable(text));
}

void ConnectServerTest::fakeSqlServerAbsentFailsAndKeepsEverything() {
    StageDriver driver;
    driver.server().createEmptyDatabase("Journal");
    TfrmQMADUserMain& w = driver.start();
    // A first successful connection gives a database list and a journal.ini to compare against
    // after the failure.
    QCOMPARE(driver.connect(driver.server().folder(), "sa"), QStringList());
    const QStringList listBefore = listed(w.ComboBox2);
    const QString iniBefore = driver.iniText();
    QVERIFY(!iniBefore.isEmpty());

    // No SQL Server listens on port 1 of the loopback address.
    const QStringList messages = driver.connect("127.0.0.1,1", "other", "pw");

    // A failure shows exactly one box: this head followed by some detail text.
    QCOMPARE(messages.size(), 1);
    const QString head = QStringLiteral("Det gick inte att ansluta till SQL-Servern!\n\n");
    QVERIFY2(messages[0].startsWith(head) && messages[0].size() > head.size(),
             qPrintable(messages[0]));
    // After the failure Panel1 covers again and the connection is closed, even though the first
    // connection had succeeded.
    QVERIFY(w.Panel1->isCovering());
    QVERIFY(w.Panel2->isCovering());
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(!w.DBGetUserADO->isOpen());
    // The list and journal.ini keep what the earlier success left, so a failed attempt writes
    // nothing.
    QCOMPARE(listed(w.ComboBox2), listBefore);
    QCOMPARE(driver.iniText(), iniBefore);
}

// [DBUser] CAFile names something the TLS library must not be given: refused before any
// connection is tried, from the file's metadata alone (a 4 GiB sparse file is never read),
// with a message that names the file and why.
void ConnectServerTest::fakeSqlServerUnusableCaFileFailsAtOnce_data() {
    // kind chooses what is made at the CAFile path, and why is the reason the message must give
    // for refusing it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("4 GiB sparse file") << "sparse"
                                       << "is larger than 1 MiB";
    QTest::newRow("one byte over 1 MiB") << "over"
                                         << "is larger than 1 MiB";
    QTest::newRow("folder") << "folder"
                            << "is not a regular file";
    QTest::newRow("FIFO") << "fifo"
                          << "is not a regular file";
    QTest::newRow("missing") << "missing"
                             << "cannot be found";
}

void ConnectServerTest::fakeSqlServerUnusableCaFileFailsAtOnce() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    StageDriver driver;
    // Relative: taken from the folder of journal.ini.
    driver.writeIni(QStringLiteral("[DBUser]\nCAFile=ca.pem\n"));
    // The absolute path of ca.pem next to journal.ini, which is how the message must name the
    // file.
    const QString caFile = QFileInfo(driver.iniPath()).absolutePath() + QStringLiteral("/ca.pem");
    if (kind == "sparse" || kind == "over") {
        QFile file(caFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize grows the file without writing data. The sparse row gives 4 << 30 = 4294967296
        // bytes, and the other row gives (1 << 20) + 1 = 1048577 bytes, one byte over 1 MiB.
        QVERIFY(file.resize(kind == "sparse" ? (qint64(4) << 30) : (1 << 20) + 1));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(caFile));
    } else if (kind == "fifo") {
        // mkfifo comes from sys/stat.h. Opening a FIFO for reading blocks until a writer appears,
        // so the check must not try to read it.
        QVERIFY(::mkfifo(QFile::encodeName(caFile).constData(), 0600) == 0);
    }
    // For the missing row nothing is made, so ca.pem does not exist when the window starts.
    driver.start();

    // Nothing listens at this address, so a message that names the CA file shows that the file
    // check came first.
    const QStringList messages = driver.connect("127.0.0.1,1", "sa", "pw");

    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("Det gick inte att ansluta till SQL-Servern!\n\n"
                                                   "The CA certificate file \"") +
                                    caFile + "\" (journal.ini, [DBUser] CAFile) " + why),
             qPrintable(messages[0]));
    QVERIFY(!driver.window().DBGetUserADO->isOpen());
}

// QTEST_MAIN makes a full application, which the main window's widgets need.
QTEST_MAIN(ConnectServerTest)
#include "tst_connectserver.moc"
