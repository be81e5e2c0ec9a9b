// qmad-dbscript loads the demo product database into an embedded server folder; the
// result holds the products' tables and rows the tool reads.
#include "SqlScript.h"
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using qmad::testsupport::TestServer;

// Each test runs the built qmad-dbscript as a separate process against a TestServer folder. The
// batch splitter is the exception: it is called directly.
class TstDbScript : public QObject {
    Q_OBJECT
private slots:
    void splitsBatchesOnGoLines();
    void loadsDemoDatabase();
    void makesFolderAndReplaces();
    void failingScriptReportsBatch();
    void usageWithoutArguments();

private:
    int run(const QStringList& args, QString* errors = nullptr);
};

// Looks for the tool under bin/ in the folder named by QMAD_BINARY_DIR and waits at most 60
// seconds. A timeout and a crash both give -1, so neither can pass a check for exit code 0, 1 or
// 2. Standard error is read only after the process ends, and only when the caller asks for it.
int TstDbScript::run(const QStringList& args, QString* errors) {
    QProcess process;
    const QString tool =
        QDir(qEnvironmentVariable("QMAD_BINARY_DIR")).filePath(QStringLiteral("bin/qmad-dbscript"));
    process.start(tool, args);
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    if (errors) {
        *errors = QString::fromUtf8(process.readAllStandardError());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A line that is only GO, in any case and with blanks around it, ends a batch. The blank line
// between ' go ' and 'GO' yields no empty batch. '-- GO ...' and 'GOTO' stay as text, and the
// final 'Go' ends the last batch without adding an empty one. Lines come back joined with CRLF
// even where the input used LF, and no batch keeps a trailing line break.
void TstDbScript::splitsBatchesOnGoLines() {
    const QStringList batches = qmad::db::splitScriptBatches(
        QStringLiteral("CREATE TABLE A (X int)\r\n go \r\n\r\nGO\nINSERT INTO A VALUES (1)\n"
                       "-- GO in a comment stays\nGOTO\nGo"));
    QCOMPARE(batches,
             (QStringList{"CREATE TABLE A (X int)",
                          "INSERT INTO A VALUES (1)\r\n-- GO in a comment stays\r\nGOTO"}));
}

void TstDbScript::loadsDemoDatabase() {
    TestServer server;
    QString errors;
    // The arguments are folder, database name and script; success means exit code 0 and nothing on
    // standard error.
    QCOMPARE(run({server.folder(), "QUILLMOR", TestServer::demoScriptPath()}, &errors), 0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));

    // Exactly these five tables, so the load leaves no other table behind.
    QCOMPARE(server.rows("QUILLMOR",
                         "SELECT name FROM sqlite_master WHERE type = 'table' "
                         "ORDER BY name"),
             (QList<QVariantList>{
                 {"FIELDCOUNTERS"}, {"KLINVARDGIVARE"}, {"USERS"}, {"VARDGIVARE"}, {"VGTYP"}}));
    // Three of the four switches; USEDNSDOMAINNAME is left out.
    QCOMPARE(server.rows("QUILLMOR",
                         "SELECT FIELDNAME, COUNTER FROM FIELDCOUNTERS WHERE "
                         "TABLENAME = 'ACTIVEDIRECTORY' ORDER BY FIELDNAME"),
             (QList<QVariantList>{{"ACTIVATED", 1}, {"USEDOMAIN", 1}, {"USESINGLESIGNON", 0}}));
    // Each counter row must equal the highest key loaded into its table; the lookups use the table
    // and field spellings as the script stores them.
    QCOMPARE(server
                 .queryScalar("QUILLMOR",
                              "SELECT COUNTER FROM FIELDCOUNTERS WHERE TABLENAME = "
                              "'VARDGIVARE' AND FIELDNAME = 'vardgivarenr'")
                 .toInt(),
             server.queryScalar("QUILLMOR", "SELECT MAX(VARDGIVARENR) FROM VARDGIVARE").toInt());
    QCOMPARE(server
                 .queryScalar("QUILLMOR",
                              "SELECT COUNTER FROM FIELDCOUNTERS WHERE TABLENAME = "
                              "'Users' AND FIELDNAME = 'LopNr'")
                 .toInt(),
             server.queryScalar("QUILLMOR", "SELECT MAX(LOPNR) FROM USERS").toInt());
    // The caretaker columns the editor binds, without the link column the tool adds.
    QStringList columns;
    for (const QVariantList& row :
         server.rows("QUILLMOR", "SELECT name FROM pragma_table_info('VARDGIVARE') ORDER BY cid")) {
        columns << row.first().toString();
    }
    QCOMPARE(columns,
             (QStringList{"VARDGIVARENR", "VARDGIVARE", "Personnr", "Titel", "TYP", "Adress",
                          "ADRESS2", "POSTNR", "ORT", "EMAIL", "TELHEM", "TELJOBB", "NOTE"}));
    // Reads back a non-ASCII name to check that the script's text reaches the database unchanged.
    QCOMPARE(server
                 .queryScalar("QUILLMOR",
                              "SELECT VARDGIVARE FROM VARDGIVARE WHERE "
                              "VARDGIVARENR = 2")
                 .toString(),
             QStringLiteral("Erik Åström"));
    QVERIFY(server.queryScalar("QUILLMOR", "SELECT COUNT(*) FROM VGTYP").toInt() >= 3);
}

// The target folder does not exist yet and its name holds a blank; the tool must create it along
// with a file named after the database.
void TstDbScript::makesFolderAndReplaces() {
    TestServer server;
    const QString folder = server.folder() + "/new server";
    QCOMPARE(run({folder, "QUILLMOR", TestServer::demoScriptPath()}), 0);
    QVERIFY(QFileInfo(folder + "/QUILLMOR.db").isFile());
    // Loading twice fails (the tables exist); --replace starts from an empty database.
    QCOMPARE(run({folder, "QUILLMOR", TestServer::demoScriptPath()}), 1);
    QCOMPARE(run({"--replace", folder, "QUILLMOR", TestServer::demoScriptPath()}), 0);
}

// Batch 1 succeeds and batch 2 names a missing table. The tool must exit with 1 and name both the
// failing batch and the table, and table A from batch 1 must stay, so earlier batches are not
// undone.
void TstDbScript::failingScriptReportsBatch() {
    TestServer server;
    const QString script = server.folder() + "/broken.sql";
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("CREATE TABLE A (X int)\nGO\nINSERT INTO NOSUCH VALUES (1)\nGO\n");
    file.close();
    QString errors;
    QCOMPARE(run({server.folder(), "DB", script}, &errors), 1);
    QVERIFY2(errors.contains("Batch 2") && errors.contains("NOSUCH"), qPrintable(errors));
    QCOMPARE(
        server.queryScalar("DB", "SELECT COUNT(*) FROM sqlite_master WHERE name = 'A'").toInt(), 1);
}

// With no arguments the tool must exit with 2 and print a usage text, a code kept apart from the
// failure code 1.
void TstDbScript::usageWithoutArguments() {
    QString errors;
    QCOMPARE(run({}, &errors), 2);
    QVERIFY(errors.contains("usage"));
}

QTEST_GUILESS_MAIN(TstDbScript)
#include "tst_DbScript.moc"
