// "Öppna databasen" on the embedded engine: schema phases in order, transactions, messages
// and cover panels, driven through the main window's controls.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "CoverPanel.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "ExpectedStatements.h"
#include "StageDriver.h"
#include "StatementRecorder.h"

using qmad::testsupport::StatementRecorder;
using qmad::testsupport::TestServer;

namespace {

// The head of every box for a failed connection or opening. The tests require some detail text
// after it.
const QString kConnectFailed = QStringLiteral("Det gick inte att ansluta till SQL-Servern!\n\n");

QStringList columnsOf(TestServer& server, const QString& db, const QString& table) {
    QStringList names;
    for (const auto& row :
         server.rows(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
        names << row.value(0).toString();
    return names;
}

// Counts only objects of type table, so a view with the name does not count. The name is matched
// without regard to letter case, and exactly one match is required.
bool hasTable(TestServer& server, const QString& db, const QString& table) {
    return server
               .queryScalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                               "'table' AND name = '%1' COLLATE NOCASE")
                                    .arg(table))
               .toInt() == 1;
}

QString fieldCountersTable() {
    return QStringLiteral(
        "CREATE TABLE FIELDCOUNTERS (TABLENAME varchar(50) NOT NULL, FIELDNAME varchar(50) NOT "
        "NULL, COUNTER int NULL, CONSTRAINT PK_FIELDCOUNTERS PRIMARY KEY CLUSTERED (TABLENAME, "
        "FIELDNAME))");
}
// withLink gives VARDGIVARE its ADUSERNAME column already, so the upgrade has nothing to add
// there.
QString vardgivareTable(bool withLink) {
    return QStringLiteral(
               "CREATE TABLE VARDGIVARE (VARDGIVARENR int NOT NULL PRIMARY KEY, "
               "VARDGIVARE varchar(60) NULL%1)")
        .arg(withLink ? QStringLiteral(", ADUSERNAME varchar(40) NULL") : QString());
}
QString klinVardgivareTable() {
    return QStringLiteral(
        "CREATE TABLE KLINVARDGIVARE (KLINIKNR int NOT NULL, VARDGIVARENR int "
        "NOT NULL, CONSTRAINT PK_KLIN PRIMARY KEY CLUSTERED (KLINIKNR, "
        "VARDGIVARENR))");
}

// Only the first four columns, as the tool created rights tables before the extension.
QString fourColumnRightsTable(const QString& table) {
    QString text = expected::createRightsTable(table);
    return text.left(text.size() - 2);
}

// The five rights tables with all eleven columns, and ACTIVEDIRUSER.
void checkRightsSchema(TestServer& server, const QString& db) {
    // Every table in createOrder must have exactly the rights columns, in that order.
    for (const QString& table : expected::createOrder())
        QCOMPARE(columnsOf(server, db, table), expected::rightsColumns());
    QCOMPARE(columnsOf(server, db, "ACTIVEDIRUSER"), (QStringList{"QMUSERNAME", "QMPASSWORD"}));
}

}  // namespace

class OpenDatabaseTest : public QObject {
    Q_OBJECT
private slots:
    void freshProductDatabaseUpgradedInOneOpening();
    void secondOpeningRunsOnlyProbes();
    void rightsTablesWithoutPermissionColumnsGetThem_data();
    void rightsTablesWithoutPermissionColumnsGetThem();
    void missingVardgivareRollsBackAndKeepsPanels_data();
    void missingVardgivareRollsBackAndKeepsPanels();
    void failingSchemaStepShowsItsMessageAndStops_data();
    void failingSchemaStepShowsItsMessageAndStops();
    void missingKlinvardgivareIsNeitherProbedNorAltered();
    void missingFieldcountersCommitsSchemaAndCoversStages();
    void noDatabaseSelectedClosesConnection();
    void fileThatIsNotADatabaseFailsToOpen();
    void scriptToolUpgradesAsTheWindowDoes();
};

namespace {

// qmad-dbscript with its arguments; its exit code (-1: did not end normally).
int runDbScript(const QStringList& arguments, QString* errors) {
    QProcess tool;
    tool.start(QDir(qEnvironmentVariable("QMAD_BINARY_DIR")).filePath("bin/qmad-dbscript"),
               arguments);
    // Waits up to 60 seconds. A timeout or a crash returns -1 and leaves *errors unchanged.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    *errors = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitCode();
}

// The schema without the change history table, which the window makes in a phase of its own
// after the upgrade (it needs the logged-in account).
QList<QVariantList> schemaOf(TestServer& server, const QString& db) {
    // Every schema object with its SQL, sorted by type and name so that two databases compare row
    // by row.
    return server.rows(db,
                       "SELECT type, name, sql FROM sqlite_master WHERE tbl_name NOT LIKE "
                       "'QMADCHANGEHISTORY' ORDER BY type, name");
}

}  // namespace

// "qmad-dbscript --upgrade" (how the demo database is prepared) leaves a product database's
// schema exactly as opening it in the window does (but for the change history table), and a
// second run changes nothing.
void OpenDatabaseTest::scriptToolUpgradesAsTheWindowDoes() {
    StageDriver driver;
    // Window is upgraded by the window, and Tool is created and upgraded by the tool from the same
    // demo script.
    driver.server().createDatabase("Window", TestServer::demoScriptPath());
    driver.start();
    QVERIFY(driver.openDatabase("Window"));

    QString errors;
    QCOMPARE(
        runDbScript({"--upgrade", driver.server().folder(), "Tool", TestServer::demoScriptPath()},
                    &errors),
        0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const QList<QVariantList> upgraded = schemaOf(driver.server(), "Tool");
    QCOMPARE(upgraded, schemaOf(driver.server(), "Window"));
    checkRightsSchema(driver.server(), "Tool");
    QVERIFY(columnsOf(driver.server(), "Tool", "KLINVARDGIVARE").contains("ADUSERNAME"));

    QTemporaryDir scriptDir;
    // The script only runs a SELECT, so any schema change in this second run could only come from
    // the upgrade steps.
    const QString nothing = scriptDir.filePath("nothing.sql");
    QFile script(nothing);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("SELECT 1\nGO\n");
    script.close();
    QCOMPARE(runDbScript({"--upgrade", driver.server().folder(), "Tool", nothing}, &errors), 0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QCOMPARE(schemaOf(driver.server(), "Tool"), upgraded);
}

void OpenDatabaseTest::freshProductDatabaseUpgradedInOneOpening() {
    StageDriver driver;
    driver.server().createDatabase("Product", TestServer::demoScriptPath());
    TfrmQMADUserMain& w = driver.start();
    QCOMPARE(driver.connectToTestServer(), QStringList());
    driver.pickDatabase("Product");

    // The recorder is attached after connecting and picking, so it sees only the statements that
    // the opening runs.
    StatementRecorder recorder(w.DBGetUserADO);
    QCOMPARE(driver.open(), QStringList());

    // The expected order is as follows. Each rights table gets a probe and a create, then each
    // table in extendOrder gets a column probe and an alter. Then come ACTIVEDIRUSER, the
    // VARDGIVARE column, a KLINVARDGIVARE existence check before its column, the history table,
    // and last the reopened queries. Any other order fails the comparison.
    QStringList want;
    for (const QString& table : expected::createOrder())
        want << expected::tableProbe(table) << expected::createRightsTable(table);
    for (const QString& table : expected::extendOrder())
        want << expected::columnProbe(table) << expected::extendRightsTable(table);
    want << expected::tableProbe("ACTIVEDIRUSER") << expected::createActiveDirUser();
    want << expected::fieldExists("VARDGIVARE", "ADUSERNAME")
         << expected::addAdUserName("VARDGIVARE");
    want << expected::tableExists("KLINVARDGIVARE")
         << expected::fieldExists("KLINVARDGIVARE", "ADUSERNAME")
         << expected::addAdUserName("KLINVARDGIVARE");
    want << expected::historyTableProbe() << expected::createHistoryTable(false);
    want << expected::reopenedQueries();
    QCOMPARE(recorder.statements(), want);

    checkRightsSchema(driver.server(), "Product");
    QVERIFY(columnsOf(driver.server(), "Product", "VARDGIVARE").contains("ADUSERNAME"));
    QVERIFY(columnsOf(driver.server(), "Product", "KLINVARDGIVARE").contains("ADUSERNAME"));
    // Existing caretakers keep their rows, with no link yet.
    QCOMPARE(driver.server()
                 .queryScalar("Product", "SELECT count(*) FROM VARDGIVARE WHERE ADUSERNAME IS NULL")
                 .toInt(),
             4);

    QVERIFY(w.DBGetUserADO->isOpen());
    QVERIFY(!w.DBGetUserADO->inTransaction());
    QCOMPARE(w.CurrentDatabase, QStringLiteral("Product"));
    QVERIFY(!w.Panel1->isCovering());
    QVERIFY(!w.Panel2->isCovering());
    // After a good opening only Panel2 is uncovered, and Panel4 still covers the window.
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(w.GroupBox3->isEnabled());
    QVERIFY(w.QUSEAD->isActive());
    QCOMPARE(w.QUSEAD->recordCount(), 1);
    QVERIFY(w.QACTIVEDIRUSER->isActive());
    // Opening writes the opened database's name to journal.ini.
    QVERIFY(driver.iniText().contains("DatabaseName=Product"));
}

void OpenDatabaseTest::secondOpeningRunsOnlyProbes() {
    StageDriver driver;
    driver.server().createDatabase("Product", TestServer::demoScriptPath());
    TfrmQMADUserMain& w = driver.start();
    QVERIFY(driver.openDatabase("Product"));

    StatementRecorder recorder(w.DBGetUserADO);
    QCOMPARE(driver.open(), QStringList());

    // Every probe runs again, but no create or alter follows, because the first opening left
    // nothing to do.
    QStringList want;
    for (const QString& table : expected::createOrder())
        want << expected::tableProbe(table);
    for (const QString& table : expected::extendOrder())
        want << expected::columnProbe(table);
    want << expected::tableProbe("ACTIVEDIRUSER");
    want << expected::fieldExists("VARDGIVARE", "ADUSERNAME")
         << expected::tableExists("KLINVARDGIVARE")
         << expected::fieldExists("KLINVARDGIVARE", "ADUSERNAME");
    want << expected::historyTableProbe();
    want << expected::reopenedQueries();
    QCOMPARE(recorder.statements(), want);
    QVERIFY(!w.DBGetUserADO->inTransaction());
    QVERIFY(!w.Panel2->isCovering());
    checkRightsSchema(driver.server(), "Product");
}

void OpenDatabaseTest::rightsTablesWithoutPermissionColumnsGetThem_data() {
    QTest::addColumn<QString>("alreadyExtended");  // a table with READONLYPRESENTATION only
    QTest::newRow("none extended") << QString();
    QTest::newRow("Ylva has the first added column") << QStringLiteral("QUILLMORYVADACCESS");
}

void OpenDatabaseTest::rightsTablesWithoutPermissionColumnsGetThem() {
    QFETCH(QString, alreadyExtended);
    StageDriver driver;
    // Neither VARDGIVARE nor any rights table needs creating here, so only the rights-table alters
    // are expected.
    QStringList setup{fieldCountersTable(), vardgivareTable(true)};
    for (const QString& table : expected::createOrder())
        setup << fourColumnRightsTable(table);
    // One existing row must keep its values through the extension and get NULL in the added
    // columns.
    setup << QStringLiteral(
        "INSERT INTO QUILLMORTS32ADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
        "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('LAB\\RÖNTGEN', 'Ordinary', "
        "'T', 'F')");
    // READONLYPRESENTATION alone marks a table as already extended.
    if (!alreadyExtended.isEmpty())
        setup << QStringLiteral("ALTER TABLE %1 ADD READONLYPRESENTATION varchar(1) NULL")
                     .arg(alreadyExtended);
    driver.server().createDatabaseFromStatements("Old", setup);
    TfrmQMADUserMain& w = driver.start();
    QCOMPARE(driver.connectToTestServer(), QStringList());
    driver.pickDatabase("Old");

    StatementRecorder recorder(w.DBGetUserADO);
    QCOMPARE(driver.open(), QStringList());

    QStringList wantAlters;
    for (const QString& table : expected::extendOrder()) {
        if (table != alreadyExtended)
            wantAlters << expected::extendRightsTable(table);
    }
    // Only tables without READONLYPRESENTATION are altered, in extendOrder, and nothing is created
    // because all five tables exist.
    QCOMPARE(recorder.matching("ALTER TABLE QUILLMOR"), wantAlters);
    QCOMPARE(recorder.matching("CREATE TABLE dbo.QUILLMOR"), QStringList());

    for (const QString& table : expected::createOrder()) {
        if (table == alreadyExtended) {
            // Left as it is: the extension is decided by READONLYPRESENTATION alone.
            QCOMPARE(columnsOf(driver.server(), "Old", table).size(), 5);
        } else {
            QCOMPARE(columnsOf(driver.server(), "Old", table), expected::rightsColumns());
        }
    }
    const auto row =
        driver.server().rows("Old",
                             "SELECT QMUSERTYPE, READONLYPRESENTATION, DELETEPRESENTATION FROM "
                             "QUILLMORTS32ADACCESS");
    // The extension keeps the single existing row.
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0].value(0).toString(), QStringLiteral("Ordinary"));
    QVERIFY(row[0].value(1).isNull());
    QVERIFY(row[0].value(2).isNull());
    QVERIFY(!w.Panel2->isCovering());
}

void OpenDatabaseTest::missingVardgivareRollsBackAndKeepsPanels_data() {
    QTest::addColumn<bool>("afterAnotherDatabase");
    QTest::newRow("first opening") << false;
    QTest::newRow("after another database was opened") << true;
}

void OpenDatabaseTest::missingVardgivareRollsBackAndKeepsPanels() {
    QFETCH(bool, afterAnotherDatabase);
    StageDriver driver;
    driver.server().createDatabase("Product", TestServer::demoScriptPath());
    driver.server().createDatabaseFromStatements("NoCaretakers", {fieldCountersTable()});
    TfrmQMADUserMain& w = driver.start();
    // With Product opened first, the domain login stage is uncovered and the rights area is
    // enabled. After only connecting, neither is.
    if (afterAnotherDatabase)
        QVERIFY(driver.openDatabase("Product"));
    else
        QCOMPARE(driver.connectToTestServer(), QStringList());
    // These states are saved so the test can show that the failed opening leaves them as they
    // were.
    const bool domainLoginCovered = w.Panel2->isCovering();
    const bool rightsAreaEnabled = w.GroupBox3->isEnabled();

    driver.pickDatabase("NoCaretakers");
    const QStringList messages = driver.open();

    QCOMPARE(messages.size(), 1);
    const QString message = QStringLiteral(
        "Det gick inte att lägga till fältet ADUSERNAME  i tabellen VARDGIVARE!\n\n");
    QVERIFY2(messages[0].startsWith(message) && messages[0].size() > message.size(),
             qPrintable(messages[0]));
    // Phases 1 and 2 stay committed: another connection sees them.
    checkRightsSchema(driver.server(), "NoCaretakers");
    // VARDGIVARE still does not exist, the failing phase was rolled back, and no transaction is
    // left open.
    QVERIFY(!hasTable(driver.server(), "NoCaretakers", "VARDGIVARE"));
    QVERIFY(!w.DBGetUserADO->inTransaction());
    QCOMPARE(w.Panel2->isCovering(), domainLoginCovered);
    QVERIFY(w.Panel4->isCovering());
    QCOMPARE(w.GroupBox3->isEnabled(), rightsAreaEnabled);
    // Remembered as soon as the connection was made.
    QVERIFY(driver.iniText().contains("DatabaseName=NoCaretakers"));
}

void OpenDatabaseTest::failingSchemaStepShowsItsMessageAndStops_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("transactionLeftOpen");
    QTest::addColumn<QString>("committedTable");    // visible to others afterwards
    QTest::addColumn<QString>("uncommittedTable");  // created, but not visible to others

    // Every row starts with the counters table. A view or an extra column then makes one schema
    // step fail.
    const QStringList base{fieldCountersTable()};
    // The create for QUILLMORSTENADACCESS fails. QUILLMORTS32ADACCESS was created in the same
    // transaction, which is left open, so other connections do not see it.
    QTest::newRow("rights table name taken by a view")
        << (base + QStringList{vardgivareTable(false),
                               "CREATE VIEW QUILLMORSTENADACCESS AS SELECT 1 AS X"})
        << "Det gick inte att skapa tabellen QUILLMORSTENADACCESS!" << true << QString()
        << "QUILLMORTS32ADACCESS";
    // This table lacks READONLYPRESENTATION, so it is extended, and adding DELETEDICOMDIR a second
    // time fails. QUILLMORLM32ADACCESS comes from the create phase, which was already committed.
    QTest::newRow("Tessel32 already has a later permission column")
        << (base + QStringList{vardgivareTable(false),
                               fourColumnRightsTable("QUILLMORTS32ADACCESS"),
                               "ALTER TABLE QUILLMORTS32ADACCESS ADD DELETEDICOMDIR varchar(1) "
                               "NULL"})
        << "Det gick inte att skapa redigera QUILLMORTS32ADACCESS!" << true
        << "QUILLMORLM32ADACCESS" << QString();
    QTest::newRow("ACTIVEDIRUSER name taken by a view")
        << (base +
            QStringList{vardgivareTable(false), "CREATE VIEW ACTIVEDIRUSER AS SELECT 1 AS X"})
        << "Det gick inte att skapa tabellen ACTIVEDIRUSER!" << true << "QUILLMORYVADACCESS"
        << QString();
    // This failure ends the transaction instead of leaving it open, and ACTIVEDIRUSER from an
    // earlier phase stays committed.
    QTest::newRow("VARDGIVARE is a view")
        << (base + QStringList{"CREATE VIEW VARDGIVARE AS SELECT 1 AS VARDGIVARENR"})
        << "Det gick inte att lägga till fältet ADUSERNAME  i tabellen VARDGIVARE!" << false
        << "ACTIVEDIRUSER" << QString();
    QTest::newRow("KLINVARDGIVARE is a view")
        << (base + QStringList{vardgivareTable(false),
                               "CREATE VIEW KLINVARDGIVARE AS SELECT 1 AS KLINIKNR"})
        << "Det gick inte att lägga till fältet ADUSERNAME i tabellen KLINVARDGIVARE!" << false
        << "ACTIVEDIRUSER" << QString();
}

void OpenDatabaseTest::failingSchemaStepShowsItsMessageAndStops() {
    QFETCH(QStringList, setup);
    QFETCH(QString, message);
    QFETCH(bool, transactionLeftOpen);
    QFETCH(QString, committedTable);
    QFETCH(QString, uncommittedTable);
    StageDriver driver;
    driver.server().createDatabaseFromStatements("Odd", setup);
    TfrmQMADUserMain& w = driver.start();
    QCOMPARE(driver.connectToTestServer(), QStringList());
    driver.pickDatabase("Odd");

    StatementRecorder recorder(w.DBGetUserADO);
    const QStringList messages = driver.open();

    QCOMPARE(messages.size(), 1);
    const QString head = message + QStringLiteral("\n\n");
    QVERIFY2(messages[0].startsWith(head) && messages[0].size() > head.size(),
             qPrintable(messages[0]));
    // The rights-table and ACTIVEDIRUSER failures leave their transaction open, while the
    // VARDGIVARE and KLINVARDGIVARE failures end it.
    QCOMPARE(w.DBGetUserADO->inTransaction(), transactionLeftOpen);
    if (!committedTable.isEmpty())
        QVERIFY(hasTable(driver.server(), "Odd", committedTable));
    if (!uncommittedTable.isEmpty()) {
        // The CREATE was run, as the recorder shows, yet another connection does not see the
        // table.
        QVERIFY(recorder.statements().contains(expected::createRightsTable(uncommittedTable)));
        QVERIFY(!hasTable(driver.server(), "Odd", uncommittedTable));
    }
    // Stopped: the later stages were not opened and nothing was uncovered.
    QCOMPARE(recorder.matching("FROM FIELDCOUNTERS"), QStringList());
    QVERIFY(w.Panel2->isCovering());
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(!w.GroupBox3->isEnabled());
}

void OpenDatabaseTest::missingKlinvardgivareIsNeitherProbedNorAltered() {
    StageDriver driver;
    driver.server().createDatabaseFromStatements("NoClinics",
                                                 {fieldCountersTable(), vardgivareTable(false)});
    TfrmQMADUserMain& w = driver.start();
    QCOMPARE(driver.connectToTestServer(), QStringList());
    driver.pickDatabase("NoClinics");

    StatementRecorder recorder(w.DBGetUserADO);
    QCOMPARE(driver.open(), QStringList());

    // When KLINVARDGIVARE is absent, only its existence check runs: there is no column probe and
    // no alter, and the opening still succeeds.
    QCOMPARE(recorder.matching("KLINVARDGIVARE"),
             QStringList{expected::tableExists("KLINVARDGIVARE")});
    QVERIFY(columnsOf(driver.server(), "NoClinics", "VARDGIVARE").contains("ADUSERNAME"));
    QVERIFY(!hasTable(driver.server(), "NoClinics", "KLINVARDGIVARE"));
    QVERIFY(!w.Panel2->isCovering());
    QVERIFY(w.GroupBox3->isEnabled());
    QVERIFY(!w.DBGetUserADO->inTransaction());
}

void OpenDatabaseTest::missingFieldcountersCommitsSchemaAndCoversStages() {
    StageDriver driver;
    driver.server().createDatabase("Product", TestServer::demoScriptPath());
    // NoCounters lacks FIELDCOUNTERS, so every schema phase succeeds and the failure comes
    // afterwards.
    driver.server().createDatabaseFromStatements("NoCounters",
                                                 {vardgivareTable(false), klinVardgivareTable()});
    TfrmQMADUserMain& w = driver.start();
    // First a good database, so the failure has a domain login to cover again.
    QVERIFY(driver.openDatabase("Product"));
    QVERIFY(!w.Panel2->isCovering());

    driver.pickDatabase("NoCounters");
    const QStringList messages = driver.open();

    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(kConnectFailed) && messages[0].size() > kConnectFailed.size(),
             qPrintable(messages[0]));
    QVERIFY(w.Panel2->isCovering());
    QVERIFY(w.Panel4->isCovering());
    // Panel1 stays uncovered: only the later stages are covered again.
    QVERIFY(!w.Panel1->isCovering());
    // Every schema change was committed before the switch queries failed.
    checkRightsSchema(driver.server(), "NoCounters");
    QVERIFY(columnsOf(driver.server(), "NoCounters", "VARDGIVARE").contains("ADUSERNAME"));
    QVERIFY(columnsOf(driver.server(), "NoCounters", "KLINVARDGIVARE").contains("ADUSERNAME"));
    QVERIFY(!w.DBGetUserADO->inTransaction());
    // DatabaseName is updated even though this opening failed.
    QVERIFY(driver.iniText().contains("DatabaseName=NoCounters"));
}

void OpenDatabaseTest::noDatabaseSelectedClosesConnection() {
    StageDriver driver;
    driver.server().createDatabase("Product", TestServer::demoScriptPath());
    // Earlier is not on the server, so after connecting no database is selected.
    driver.writeIni("[DBUser]\nDatabaseName=Earlier\n");
    TfrmQMADUserMain& w = driver.start();
    QCOMPARE(driver.connectToTestServer(), QStringList());
    QCOMPARE(driver.chosenDatabase(), QString());

    const QStringList messages = driver.open();

    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(kConnectFailed) && messages[0].size() > kConnectFailed.size(),
             qPrintable(messages[0]));
    // With no selection, the detail after the head is exactly this fixed reason.
    QCOMPARE(messages[0], kConnectFailed + QStringLiteral("Ingen databas är vald i listan."));
    // Opening without a selection closes the connection that connecting made.
    QVERIFY(!w.DBGetUserADO->isOpen());
    QVERIFY(!w.Panel1->isCovering());
    QVERIFY(w.Panel2->isCovering());
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(!w.GroupBox3->isEnabled());
    // The remembered name is kept, because no database was opened.
    QVERIFY(driver.iniText().contains("DatabaseName=Earlier"));
}

void OpenDatabaseTest::fileThatIsNotADatabaseFailsToOpen() {
    StageDriver driver;
    {
        // The file sits where the server keeps the database named Broken, so it is listed even
        // though its content is plain text.
        QFile file(driver.server().databasePath("Broken"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("This is a letter to the clinic, not a database.\n").repeated(200));
    }
    TfrmQMADUserMain& w = driver.start();
    QCOMPARE(driver.connectToTestServer(), QStringList());
    driver.pickDatabase("Broken");
    // The name is listed and can be selected, so the failure comes at opening, not at listing.
    QCOMPARE(driver.chosenDatabase(), QStringLiteral("Broken"));

    const QStringList messages = driver.open();

    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(kConnectFailed) && messages[0].size() > kConnectFailed.size(),
             qPrintable(messages[0]));
    QVERIFY(w.Panel2->isCovering());
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(!w.GroupBox3->isEnabled());
}

QTEST_MAIN(OpenDatabaseTest)
#include "tst_opendatabase.moc"
