// NextFieldCounter: numbers drawn from FIELDCOUNTERS, stored before they are returned, and
// -1 after three failed attempts with a pause after each.
#include <QElapsedTimer>
#include <QTest>

#include "DbConnection.h"
#include "DbQuery.h"
#include "FieldCounterAllocator.h"
#include "StageDriver.h"
#include "TestServer.h"

using qmad::database::nextFieldCounter;
using qmad::database::prepareFieldCounterQuery;
using qmad::db::DbConnection;
using qmad::db::DbQuery;
using qmad::testsupport::TestServer;

namespace {

// Keyed on the table and field names, so each counter has at most one row.
const QString kKeyedTable = QStringLiteral(
    "CREATE TABLE FIELDCOUNTERS (TABLENAME varchar(50) NOT NULL, FIELDNAME varchar(50) NOT NULL, "
    "COUNTER int NULL, CONSTRAINT PK_FIELDCOUNTERS PRIMARY KEY CLUSTERED (TABLENAME, FIELDNAME))");
// Some product databases carry the table without a key.
const QString kUnkeyedTable = QStringLiteral(
    "CREATE TABLE FIELDCOUNTERS (TABLENAME varchar(50) NULL, FIELDNAME varchar(50) NULL, COUNTER "
    "int NULL)");

// The counter is put in unquoted, so passing "NULL" stores an SQL NULL.
QString insertCounter(const QString& table, const QString& field, const QString& counter) {
    return QStringLiteral(
               "INSERT INTO FIELDCOUNTERS (TABLENAME, FIELDNAME, COUNTER) VALUES "
               "('%1', '%2', %3)")
        .arg(table, field, counter);
}

// A connection of the tool's own to one database of a test server, with the counter query.
struct CounterFixture {
    // Creates the Counters database from the setup statements and opens the tool's own connection
    // to it before preparing the query on that connection.
    explicit CounterFixture(const QStringList& setup) {
        server.createDatabaseFromStatements("Counters", setup);
        connection.setConnectionString(server.connectionString("Counters"));
        connection.open();
        prepareFieldCounterQuery(query);
    }
    // The stored COUNTER values of a name, as text ("NULL" for NULL).
    QStringList rows(const QString& table, const QString& field) {
        QStringList values;
        for (const auto& row :
             server.rows("Counters", QStringLiteral("SELECT COUNTER FROM FIELDCOUNTERS WHERE "
                                                    "TABLENAME = '%1' AND FIELDNAME = '%2'")
                                         .arg(table, field)))
            values << (row.value(0).isNull() ? QStringLiteral("NULL") : row.value(0).toString());
        return values;
    }

    TestServer server;
    DbConnection connection;
    // Members are built in declaration order, so server and connection exist before the query that
    // is bound to the connection.
    DbQuery query{&connection, QStringLiteral("QFIELDCOUNTERS")};
    QList<int> pauses;
    // Records each pause length instead of sleeping, so a test runs quickly and can check how many
    // pauses there were and how long each was.
    qmad::database::CounterPause recordPause = [this](int ms) { pauses << ms; };
};

}  // namespace

class FieldCounterTest : public QObject {
    Q_OBJECT
private slots:
    void drawsAndStoresNumbers_data();
    void drawsAndStoresNumbers();
    void moreThanOneRowCountsAsMissing();
    void threeFailedAttemptsAnswerMinusOneAfterThreePauses();
    void failedAttemptIsRetried();
    void drawingDoesNotCommit();
    void windowDrawsThroughItsQuery();
    void windowAnswersMinusOneWithoutTheTable();
};

void FieldCounterTest::drawsAndStoresNumbers_data() {
    // An empty value means the test inserts no row for VARDGIVARE/vardgivarenr.
    QTest::addColumn<QString>("stored");  // "" = no row
    QTest::addColumn<int>("first");
    QTest::newRow("counter at 4") << "4" << 5;
    QTest::newRow("counter at 0") << "0" << 1;
    // NULL counts as 0, so the first number drawn is 0 + 1 = 1.
    QTest::newRow("NULL counts as 0") << "NULL" << 1;
    QTest::newRow("no row yet") << "" << 1;
}

void FieldCounterTest::drawsAndStoresNumbers() {
    QFETCH(QString, stored);
    QFETCH(int, first);
    // An unrelated Users/LopNr row at 17 shows that drawing changes only the named counter.
    QStringList setup{kKeyedTable, insertCounter("Users", "LopNr", "17")};
    if (!stored.isEmpty())
        setup << insertCounter("VARDGIVARE", "vardgivarenr", stored);
    CounterFixture f(setup);

    // For the stored value 4, the first call returns 5 and stores 5, and the second returns 6 and
    // stores 6. No pauses are recorded because every attempt succeeds the first time.
    QCOMPARE(nextFieldCounter(f.query, "VARDGIVARE", "vardgivarenr", f.recordPause), first);
    QCOMPARE(f.rows("VARDGIVARE", "vardgivarenr"), QStringList{QString::number(first)});
    QCOMPARE(nextFieldCounter(f.query, "VARDGIVARE", "vardgivarenr", f.recordPause), first + 1);
    QCOMPARE(f.rows("VARDGIVARE", "vardgivarenr"), QStringList{QString::number(first + 1)});
    // Other counters are left alone.
    QCOMPARE(f.rows("Users", "LopNr"), QStringList{QString::number(17)});
    QCOMPARE(f.pauses, QList<int>());
}

void FieldCounterTest::moreThanOneRowCountsAsMissing() {
    // Without a key the table can hold two rows for the same name.
    CounterFixture f({kUnkeyedTable, insertCounter("Users", "LopNr", "8"),
                      insertCounter("Users", "LopNr", "9")});

    // Two rows count as no row: the answer is 1, and a new row with COUNTER 1 is added beside the
    // two old ones, making three rows.
    QCOMPARE(nextFieldCounter(f.query, "Users", "LopNr", f.recordPause), 1);

    QCOMPARE(f.rows("Users", "LopNr").size(), 3);
    QCOMPARE(f.server
                 .queryScalar("Counters",
                              "SELECT count(*) FROM FIELDCOUNTERS WHERE TABLENAME = "
                              "'Users' AND FIELDNAME = 'LopNr' AND COUNTER = 1")
                 .toInt(),
             1);
}

void FieldCounterTest::threeFailedAttemptsAnswerMinusOneAfterThreePauses() {
    // The database has no FIELDCOUNTERS table, so every attempt fails.
    CounterFixture f({QStringLiteral("CREATE TABLE OTHER (X int NULL)")});

    QCOMPARE(nextFieldCounter(f.query, "Users", "LopNr", f.recordPause), -1);

    // There is one 500 ms pause after each failed attempt, the third one included.
    QCOMPARE(f.pauses, (QList<int>{500, 500, 500}));
    // The query is not left pending after the failures.
    QVERIFY(!f.query.isPending());
}

void FieldCounterTest::failedAttemptIsRetried() {
    CounterFixture f({QStringLiteral("CREATE TABLE OTHER (X int NULL)")});
    // The table turns up while the allocator waits after its first failure.
    qmad::database::CounterPause createTableOnce = [&f](int ms) {
        // The table is created only at the first pause, so the second attempt succeeds and only
        // one pause is recorded.
        if (f.pauses.isEmpty())
            f.server.exec("Counters",
                          "CREATE TABLE FIELDCOUNTERS (TABLENAME varchar(50), "
                          "FIELDNAME varchar(50), COUNTER int, PRIMARY KEY "
                          "(TABLENAME, FIELDNAME))");
        f.pauses << ms;
    };

    QCOMPARE(nextFieldCounter(f.query, "VARDGIVARE", "vardgivarenr", createTableOnce), 1);

    QCOMPARE(f.pauses, QList<int>{500});
    QCOMPARE(f.rows("VARDGIVARE", "vardgivarenr"), QStringList{QString::number(1)});
}

void FieldCounterTest::drawingDoesNotCommit() {
    CounterFixture f({kKeyedTable, insertCounter("Users", "LopNr", "3")});
    // The caller opens the transaction, and drawing a number neither commits it nor ends it.
    f.connection.beginTrans();
    QCOMPARE(nextFieldCounter(f.query, "Users", "LopNr", f.recordPause), 4);
    QVERIFY(f.connection.inTransaction());
    f.connection.rollbackTrans();
    // The rollback brings back 3, so the stored number was part of the caller's transaction.
    QCOMPARE(f.rows("Users", "LopNr"), QStringList{QString::number(3)});
}

void FieldCounterTest::windowDrawsThroughItsQuery() {
    StageDriver driver;
    driver.server().createDatabase("Product", TestServer::demoScriptPath());
    TfrmQMADUserMain& w = driver.start();
    QVERIFY(driver.openDatabase("Product"));

    // 5 comes out first, so the demo database stores 4 for this counter.
    QCOMPARE(w.NextFieldCounter("VARDGIVARE", "vardgivarenr"), 5);
    QCOMPARE(w.NextFieldCounter("VARDGIVARE", "vardgivarenr"), 6);
    // A name with no row starts at 1 and gets its own row.
    QCOMPARE(w.NextFieldCounter("Nytt", "nummer"), 1);
    // No transaction is open after an opening, so the numbers are stored at once.
    QCOMPARE(driver.server()
                 .queryScalar("Product",
                              "SELECT COUNTER FROM FIELDCOUNTERS WHERE FIELDNAME = 'vardgivarenr'")
                 .toInt(),
             6);
    QCOMPARE(
        driver.server()
            .queryScalar("Product", "SELECT COUNTER FROM FIELDCOUNTERS WHERE TABLENAME = 'Nytt'")
            .toInt(),
        1);
}

void FieldCounterTest::windowAnswersMinusOneWithoutTheTable() {
    StageDriver driver;
    driver.server().createDatabaseFromStatements(
        "NoCounters", {"CREATE TABLE VARDGIVARE (VARDGIVARENR int NOT NULL PRIMARY KEY)"});
    TfrmQMADUserMain& w = driver.start();
    QCOMPARE(driver.connectToTestServer(), QStringList());
    driver.pickDatabase("NoCounters");
    driver.open();  // the switch queries fail; the connection stays open

    QVERIFY(w.DBGetUserADO->isOpen());
    // Real time is measured because the window pauses for real; it has no recordPause to capture
    // the pauses.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.NextFieldCounter("Users", "LopNr"), -1);
    // Three pauses of half a second each, the last one before the answer.
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(FieldCounterTest)
#include "tst_fieldcounter.moc"
