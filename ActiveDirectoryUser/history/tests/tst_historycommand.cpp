// qmad-review --history and --verify-history as a scheduler runs them: the real program on a
// real embedded database file whose history the tool's data sets wrote.
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ChangeHistory.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "HistoryUpgrade.h"
#include "ProductTables.h"
#include "SchemaStatements.h"
#include "TestServer.h"

namespace {

// The same name is used to create the database file and to pass --database to the program.
const QString kDatabase = QStringLiteral("PRODUKT");

// Run holds the exit status and both output streams, decoded as UTF-8.
struct Run {
    int status;
    QString out;
    QString err;
};

// Starts the built qmad-review from QMAD_BINARY_DIR/bin and waits up to 60 seconds. A timeout
// returns status -1, which matches none of the statuses that the tests expect.
Run review(const QStringList& arguments) {
    QProcess process;
    process.start(qEnvironmentVariable("QMAD_BINARY_DIR") + QStringLiteral("/bin/qmad-review"),
                  arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, QStringLiteral("did not finish")};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Three grants in Morvik, each recorded.
void grantThree(qmad::testsupport::TestServer& server) {
    // Each call starts from an empty database, so every test sees exactly three history rows with
    // ids 1 to 3.
    server.createEmptyDatabase(kDatabase);
    qmad::db::DbConnection connection;
    connection.setConnectionString(server.connectionString(kDatabase));
    connection.open();
    qmad::db::DbQuery statement(&connection);
    statement.setSql(qmad::database::schema::kCreateQuillmorAdAccess);
    statement.execSQL();
    QString failure;
    // The history table is upgraded before any write, so the three inserts below are recorded. The
    // failure text is not examined.
    qmad::history::upgradeHistoryTable(connection, true, failure);
    // A fixed domain account makes every recorded row name the same changer, which
    // historyPrintsAndWritesCsv looks for.
    qmad::history::ChangeHistory::of(connection).setDomainAccount([] {
        return QStringLiteral("CLINIC\\eva");
    });
    qmad::db::DbQuery rights(&connection, QStringLiteral("QQUILLMORADACCESS"));
    qmad::rights::prepareRightsQuery(rights);
    // The query is closed before the key parameter is set so that each reopen selects for the new
    // key. Each post() records one INSERT.
    for (const char* key : {"CLINIC\\a", "CLINIC\\b", "CLINIC\\c"}) {
        rights.close();
        rights.setParam(QString::fromLatin1(qmad::rights::kKeyParam), QLatin1String(key));
        rights.open();
        rights.insert();
        rights.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(QLatin1String(key));
        rights.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(QStringLiteral("System"));
        rights.fieldByName(QStringLiteral("QMWRITEACCESS")).setAsString(QStringLiteral("F"));
        rights.fieldByName(QStringLiteral("QMSIGNRIGHTS")).setAsString(QStringLiteral("F"));
        rights.post();
    }
}

// Returns the text after "head: " on the first line that has it, trimmed, or an empty string,
// which then fails the 64-character check.
QString headOf(const QString& out) {
    for (const QString& line : out.split(u'\n'))
        if (line.startsWith(QStringLiteral("head: ")))
            return line.mid(6).trimmed();
    return {};
}

}  // namespace

class HistoryCommandTest : public QObject {
    Q_OBJECT
private slots:
    void verifyAnswersByStatus_data();
    void verifyAnswersByStatus();
    void historyPrintsAndWritesCsv();
    void refusedArguments_data();
    void refusedArguments();
};

void HistoryCommandTest::verifyAnswersByStatus_data() {
    // The columns are the hand SQL, whether to pass the head from the first run as --expect-head,
    // the expected exit status, and a text expected in stdout or stderr.
    QTest::addColumn<QString>("handChange");  // plain SQLite on the file; empty: none
    QTest::addColumn<bool>("expectKeptHead");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("intact") << "" << false << 0 << "rows: 3";
    QTest::newRow("intact, kept head") << "" << true << 0 << "rows: 3";
    QTest::newRow("row edited")
        << "UPDATE QMADCHANGEHISTORY SET DOMAINACCOUNT = 'CLINIC\\olle' WHERE HISTORYID = 1"
        << false << 1 << "row 1 was edited";
    QTest::newRow("row deleted") << "DELETE FROM QMADCHANGEHISTORY WHERE HISTORYID = 2" << false
                                 << 1 << "rows before row 3 were deleted";
    // Deleting the newest row leaves a whole chain that simply ends early; only the kept head from
    // before the change reveals it.
    QTest::newRow("newest row deleted, kept head")
        << "DELETE FROM QMADCHANGEHISTORY WHERE HISTORYID = 3" << true << 1
        << "no longer passes through the kept head";
    QTest::newRow("no history table")
        << "DROP TABLE QMADCHANGEHISTORY" << false << 2 << "cannot read the change history";
}

void HistoryCommandTest::verifyAnswersByStatus() {
    QFETCH(QString, handChange);
    QFETCH(bool, expectKeptHead);
    qmad::testsupport::TestServer server;
    grantThree(server);
    const QStringList base{QStringLiteral("--server"), server.folder(),
                           QStringLiteral("--database"), kDatabase,
                           QStringLiteral("--verify-history")};
    // The first run, on untouched history, must pass and yields the head that the kept-head cases
    // pass back.
    const Run before = review(base);
    QCOMPARE(before.status, 0);
    const QString head = headOf(before.out);
    QCOMPARE(head.size(), 64);
    if (!handChange.isEmpty())
        server.exec(kDatabase, handChange);
    const Run after =
        review(expectKeptHead ? base + QStringList{QStringLiteral("--expect-head"), head} : base);
    QTEST(after.status, "status");
    QFETCH(QString, said);
    // Both streams are searched, and both are printed on failure.
    QVERIFY2((after.out + after.err).contains(said), qPrintable(after.out + after.err));
}

void HistoryCommandTest::historyPrintsAndWritesCsv() {
    qmad::testsupport::TestServer server;
    grantThree(server);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("history.csv"));
    const QStringList base{QStringLiteral("--server"), server.folder(),
                           QStringLiteral("--database"), kDatabase, QStringLiteral("--history")};
    // --csv writes the file as well as printing the table.
    const Run all = review(base + QStringList{QStringLiteral("--csv"), csv});
    QCOMPARE(all.status, 0);
    const QStringList lines = all.out.split(u'\n', Qt::SkipEmptyParts);
    // The output has one header line, three tab-separated changes with id 1 first, and a closing
    // count line.
    QCOMPARE(lines.size(), 5);  // header, three changes, count
    QVERIFY(lines[1].startsWith(QStringLiteral("1\t")));
    QVERIFY(lines[1].contains(QStringLiteral("\tCLINIC\\eva\t")));
    QVERIFY(lines[3].contains(QStringLiteral("\tQUILLMORADACCESS\tCLINIC\\c\tINSERT\t")));
    QCOMPARE(lines[4], QStringLiteral("# 3 changes"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with a UTF-8 byte order mark, followed by a semicolon-separated header.
    QVERIFY(
        bytes.startsWith("\xEF\xBB\xBF"
                         "HISTORYID;CHANGEDAT;"));
    // Four CRLF line ends: the header and three rows.
    QCOMPARE(bytes.count("\r\n"), 4);

    // The day is taken in UTC, one day ahead, so every row written in this run falls before it and
    // the count is 0.
    const QString tomorrow =
        QDateTime::currentDateTimeUtc().date().addDays(1).toString(Qt::ISODate);
    const Run later = review(base + QStringList{QStringLiteral("--since"), tomorrow});
    QCOMPARE(later.status, 0);
    QVERIFY2(later.out.endsWith(QStringLiteral("# 0 changes\n")), qPrintable(later.out));
}

// Conflicting modes, a head that is not 64 characters, a head without --verify-history, and a day
// not in ISO form.
void HistoryCommandTest::refusedArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("both") << QStringList{"--history", "--verify-history"};
    QTest::newRow("bad head") << QStringList{"--verify-history", "--expect-head", "abc"};
    QTest::newRow("head without verify")
        << QStringList{"--history", "--expect-head", QString(64, u'a')};
    QTest::newRow("bad day") << QStringList{"--history", "--since", "13.12.2026"};
}

void HistoryCommandTest::refusedArguments() {
    QFETCH(QStringList, arguments);
    // Every case must end with status 2 and a message on stderr that starts with the program's
    // name.
    const Run run = review(QStringList{"--server", "/nonexistent", "--database", "X"} + arguments);
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.startsWith(QStringLiteral("qmad-review: ")));
}

QTEST_GUILESS_MAIN(HistoryCommandTest)
#include "tst_historycommand.moc"
