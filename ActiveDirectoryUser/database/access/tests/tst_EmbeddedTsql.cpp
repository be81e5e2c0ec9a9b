// The embedded engine answers the tool's own T-SQL texts, sent line by line exactly as the
// tool sends them, the way SQL Server does: catalogue probes, creates with a clustered
// key, multi-column ALTER TABLE, existence probes and sp_databases.
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "ExpectedStatements.h"
#include "TestServer.h"

#include <QTest>
#include <memory>

using namespace qmad::db;
using qmad::testsupport::TestServer;
using namespace expected::lines;

namespace {

// Name of the only database init() builds; every rows/queryScalar check reads it, and the
// sp_databases tests expect it in their lists.
const QString kDb = QStringLiteral("QUILLMOR");

}  // namespace

// Each slot runs against a fresh server, connection and shared query made by init() and dropped by
// cleanup(), so no table or column added by one test is seen by another.
class TstEmbeddedTsql : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tableProbeCountsUserTablesOnly();
    void createRightsTableGivesKeyAndFourColumns();
    void columnProbeBeforeAndAfterExtension();
    void extensionIsAllOrNothing();
    void createActiveDirUserHasTwoColumnKey();
    void caretakerColumnAndExistenceProbes();
    void objectIdAnswersLikeTheServer_data();
    void objectIdAnswersLikeTheServer();
    void spDatabasesListsTheFolder();
    void serverOnlyConnectionUsesMaster();

private:
    // Helpers over the shared connection: count() reads a one-row RESULT probe, exec() runs
    // statements that return no rows, opens() reports whether a SELECT could be opened.
    int count(const QStringList& probe);
    void exec(const QStringList& lines);
    bool opens(const QStringList& lines);

    // cleanup() resets these in reverse order (query, connection, server), so a query never
    // outlives its connection and a connection never outlives its server.
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<DbConnection> connection_;
    std::unique_ptr<DbQuery> diverse_;
};

void TstEmbeddedTsql::init() {
    server_ = std::make_unique<TestServer>();
    // A user table and a view over it, so the probes can be shown to tell the two apart:
    // tableProbe counts only the table, object_id finds both.
    server_->createDatabaseFromStatements(
        kDb, {QStringLiteral("CREATE TABLE VARDGIVARE (VARDGIVARENR int NOT NULL PRIMARY KEY, "
                             "VARDGIVARE varchar(60) NULL)"),
              QStringLiteral("CREATE VIEW VARDGIVARNAMN AS SELECT VARDGIVARE FROM VARDGIVARE")});
    connection_ = std::make_unique<DbConnection>();
    connection_->setConnectionString(server_->connectionString(kDb));
    connection_->open();
    // Reused by count(), opens() and several tests; callers close it before setting new text.
    diverse_ = std::make_unique<DbQuery>(connection_.get(), QStringLiteral("QDIVERSE"));
}

void TstEmbeddedTsql::cleanup() {
    diverse_.reset();
    connection_.reset();
    server_.reset();
}

int TstEmbeddedTsql::count(const QStringList& probe) {
    // Closing first lets setSql apply to a closed query, whatever state the previous step left
    // diverse_ in.
    diverse_->close();
    diverse_->setSql(probe);
    diverse_->open();
    // QCOMPARE returns from its enclosing function on failure, which an int function cannot do;
    // inside the lambda the failure is recorded and count() goes on to read the field.
    [&] { QCOMPARE(diverse_->recordCount(), 1); }();
    const int result = diverse_->fieldByName(QStringLiteral("RESULT")).asInteger();
    diverse_->close();
    return result;
}

void TstEmbeddedTsql::exec(const QStringList& lines) {
    // A new query per call, destroyed at return; a failing statement surfaces as DbError, which
    // the tests catch with QVERIFY_THROWS_EXCEPTION.
    DbQuery query(connection_.get(), QStringLiteral("QEXEC"));
    query.setSql(lines);
    query.execSQL();
}

// Turns a DbError from open() into false so a failed existence probe can be asserted; on success
// diverse_ is left closed.
bool TstEmbeddedTsql::opens(const QStringList& lines) {
    try {
        diverse_->close();
        diverse_->setSql(lines);
        diverse_->open();
        diverse_->close();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void TstEmbeddedTsql::tableProbeCountsUserTablesOnly() {
    QCOMPARE(count(tableProbe("QUILLMORADACCESS")), 0);
    QCOMPARE(count(tableProbe("VARDGIVARE")), 1);
    // The table name matches without regard to letter case.
    QCOMPARE(count(tableProbe("vardgivare")), 1);
    QCOMPARE(count(tableProbe("VARDGIVARNAMN")), 0);  // a view is no user table
    // A catalogue table is not a user table either.
    QCOMPARE(count(tableProbe("sysobjects")), 0);
}

void TstEmbeddedTsql::createRightsTableGivesKeyAndFourColumns() {
    const QStringList tables{"QUILLMORADACCESS", "QUILLMORTS32ADACCESS", "QUILLMORSTENADACCESS",
                             "QUILLMORLM32ADACCESS", "QUILLMORYVADACCESS"};
    // All five creates run in one transaction; each probe inside the loop still sees 0 for the
    // table about to be created.
    connection_->beginTrans();
    for (const QString& table : tables) {
        QCOMPARE(count(tableProbe(table)), 0);
        exec(createRightsTable(table));
    }
    connection_->commitTrans();
    for (const QString& table : tables) {
        QCOMPARE(count(tableProbe(table)), 1);
        QCOMPARE(server_->rows(kDb, QStringLiteral("SELECT name, pk, \"notnull\" FROM "
                                                   "pragma_table_info('%1') ORDER BY cid")
                                        .arg(table)),
                 (QList<QVariantList>{{"ADUSERORGROUPNAME", 1, 1},
                                      {"QMUSERTYPE", 0, 1},
                                      {"QMWRITEACCESS", 0, 1},
                                      {"QMSIGNRIGHTS", 0, 1}}));
    }
    // The key compares without letter case, and NOT NULL holds.
    exec(
        {"INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, "
         "QMSIGNRIGHTS) VALUES ('KLINIK\\ANNA', 'System', 'T', 'F')"});
    // Differs from the row just inserted only in letter case, so the case-insensitive key rejects
    // it as a duplicate.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        exec({"INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
              "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('klinik\\anna', 'System', 'T', 'F')"}));
    // QMSIGNRIGHTS is left out, and since it is NOT NULL the insert fails.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             exec({"INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, "
                                   "QMUSERTYPE, QMWRITEACCESS) VALUES ('B', 'System', 'T')"}));
}

void TstEmbeddedTsql::columnProbeBeforeAndAfterExtension() {
    exec(createRightsTable("QUILLMORYVADACCESS"));
    // A row inserted before the extension, to check what the added columns hold for it.
    exec({"INSERT INTO QUILLMORYVADACCESS VALUES ('D\\G', 'FTV', 'F', 'F')"});
    QCOMPARE(count(columnProbe("QUILLMORYVADACCESS")), 0);
    // A probe of a table that does not exist counts 0 instead of failing.
    QCOMPARE(count(columnProbe("MISSING")), 0);
    exec(extendRightsTable("QUILLMORYVADACCESS"));
    QCOMPARE(count(columnProbe("QUILLMORYVADACCESS")), 1);
    // cid 0 to 3 are the four original columns, so cid >= 4 lists exactly the seven added ones, in
    // the order the ALTER gave them.
    const auto columns = server_->rows(
        kDb,
        "SELECT name FROM pragma_table_info('QUILLMORYVADACCESS') WHERE cid >= 4 ORDER BY cid");
    QCOMPARE(columns, (QList<QVariantList>{{"READONLYPRESENTATION"},
                                           {"WRITEONLYPRESENTATION"},
                                           {"WRITEONLYDICOMDIR"},
                                           {"READONLYDICOMDIR"},
                                           {"DELETEDICOMDIR"},
                                           {"DELETEPROCESSING"},
                                           {"DELETEPRESENTATION"}}));
    // Existing rows get NULL in the new columns.
    QVERIFY(
        server_->queryScalar(kDb, "SELECT DELETEPRESENTATION FROM QUILLMORYVADACCESS").isNull());
    // The rights query of the main window reads the extended table.
    DbQuery rights(connection_.get(), QStringLiteral("QQUILLMORADACCESS"));
    rights.setSql({"SELECT * FROM QUILLMORYVADACCESS", "WHERE ADUSERORGROUPNAME =:grpnamn"});
    rights.declareParam("grpnamn", ParamType::String, 255);
    // Lower-case 'd\\g' finds the stored 'D\\G': the comparison in WHERE ignores letter case.
    rights.setParam("grpnamn", "d\\g");
    rights.open();
    QCOMPARE(rights.recordCount(), 1);
    // 4 original columns + 7 added = 11.
    QCOMPARE(rights.fieldCount(), 11);
    // Editing a column added by ALTER and posting writes through to the store, which the direct
    // read below confirms.
    rights.edit();
    rights.fieldByName("READONLYPRESENTATION").setAsString("T");
    rights.post();
    QCOMPARE(
        server_->queryScalar(kDb, "SELECT READONLYPRESENTATION FROM QUILLMORYVADACCESS").toString(),
        QStringLiteral("T"));
}

void TstEmbeddedTsql::extensionIsAllOrNothing() {
    exec(createRightsTable("QUILLMORADACCESS"));
    // Adds one of the seven columns beforehand, so the multi-column extension meets a duplicate
    // name.
    exec({"ALTER TABLE QUILLMORADACCESS", "ADD DELETEPRESENTATION varchar(1) NULL"});
    QVERIFY_THROWS_EXCEPTION(DbError, exec(extendRightsTable("QUILLMORADACCESS")));
    // 5 = the four original columns + the one added above; none of the other six from the failed
    // extension remain.
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM pragma_table_info('QUILLMORADACCESS')")
                 .toInt(),
             5);
}

void TstEmbeddedTsql::createActiveDirUserHasTwoColumnKey() {
    QCOMPARE(count(tableProbe("ACTIVEDIRUSER")), 0);
    exec(createActiveDirUser());
    QCOMPARE(count(tableProbe("ACTIVEDIRUSER")), 1);
    // pk values 1 and 2 give each column's position in the two-column key: QMUSERNAME first,
    // QMPASSWORD second.
    QCOMPARE(server_->rows(kDb,
                           "SELECT name, pk FROM pragma_table_info('ACTIVEDIRUSER') ORDER BY "
                           "cid"),
             (QList<QVariantList>{{"QMUSERNAME", 1}, {"QMPASSWORD", 2}}));
    // Replacing both key columns of the row goes through the original key.
    DbQuery q(connection_.get(), QStringLiteral("QACTIVEDIRUSER"));
    q.setSql({"SELECT * FROM ACTIVEDIRUSER"});
    q.open();
    // edit() on an empty result switches to Insert, so this post() adds the first row.
    q.edit();
    QCOMPARE(q.state(), DataSetState::Insert);
    q.fieldByName("QMUSERNAME").setAsString("old");
    q.fieldByName("QMPASSWORD").setAsString("pw");
    q.post();
    q.close();
    // Reopening reads the stored row, so this edit is an update of it.
    q.open();
    q.edit();
    q.fieldByName("QMUSERNAME").setAsString("new");
    q.fieldByName("QMPASSWORD").setAsString("pw2");
    q.post();
    // A single row with both new values shows the update found the row by its old key instead of
    // inserting a second one.
    QCOMPARE(server_->rows(kDb, "SELECT QMUSERNAME, QMPASSWORD FROM ACTIVEDIRUSER"),
             (QList<QVariantList>{{"new", "pw2"}}));
}

void TstEmbeddedTsql::caretakerColumnAndExistenceProbes() {
    // The column does not exist yet, so the probe fails to open.
    QVERIFY(!opens({"SELECT ADUSERNAME FROM VARDGIVARE", "WHERE 1 = 0"}));
    QVERIFY(opens({"SELECT * FROM VARDGIVARE", "WHERE 1 = 0"}));
    QVERIFY(!opens({"SELECT * FROM KLINVARDGIVARE", "WHERE 1 = 0"}));
    connection_->beginTrans();
    exec({"ALTER TABLE VARDGIVARE", "ADD ADUSERNAME VARCHAR(40) NULL"});
    connection_->commitTrans();
    QVERIFY(opens({"SELECT ADUSERNAME FROM VARDGIVARE", "WHERE 1 = 0"}));
    // The column now exists, but the table does not, so this probe still fails.
    QVERIFY(!opens({"SELECT ADUSERNAME FROM KLINVARDGIVARE", "WHERE 1 = 0"}));
    // A probe fetches no row even where rows exist.
    exec(
        {"INSERT INTO VARDGIVARE (VARDGIVARENR, VARDGIVARE, ADUSERNAME) VALUES (1, 'Eva', "
         "'KLINIK\\eva')"});
    // opens() left diverse_ closed, so new text can be set without closing it first.
    diverse_->setSql({"SELECT ADUSERNAME FROM VARDGIVARE", "WHERE 1 = 0"});
    diverse_->open();
    // WHERE 1 = 0 returns no row, yet the column list is still known.
    QCOMPARE(diverse_->recordCount(), 0);
    QCOMPARE(diverse_->fieldNames(), QStringList{"ADUSERNAME"});
    // The new column compares without letter case too.
    DbQuery find(connection_.get(), QStringLiteral("QVARDGIVARE"));
    find.setSql({"SELECT * FROM VARDGIVARE", "WHERE ADUSERNAME =:vardgivare",
                 "OR VARDGIVARE =:vardgivarnamn"});
    find.declareParam("vardgivare", ParamType::String, 40);
    find.declareParam("vardgivarnamn", ParamType::String, 40);
    // Mixed case matches the stored 'KLINIK\\eva'.
    find.setParam("vardgivare", "klinik\\EVA");
    // The other branch of the OR gets an empty string, which does not equal the stored 'Eva', so
    // the single row is found through ADUSERNAME alone.
    find.setParam("vardgivarnamn", "");
    find.open();
    QCOMPARE(find.recordCount(), 1);
}

void TstEmbeddedTsql::objectIdAnswersLikeTheServer_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    // An owner prefix, brackets and lower case all resolve to the same table; a view is found too,
    // unlike with tableProbe; an unknown name gives NULL.
    QTest::newRow("plain") << "VARDGIVARE" << true;
    QTest::newRow("owner") << "dbo.VARDGIVARE" << true;
    QTest::newRow("brackets") << "[dbo].[vardgivare]" << true;
    QTest::newRow("view") << "VARDGIVARNAMN" << true;
    QTest::newRow("missing") << "USERS" << false;
}

void TstEmbeddedTsql::objectIdAnswersLikeTheServer() {
    QFETCH(QString, name);
    QFETCH(bool, found);
    diverse_->setSql({QStringLiteral("select object_id('%1') as ID").arg(name)});
    diverse_->open();
    // found is true exactly when ID is not NULL.
    QCOMPARE(!diverse_->fieldByName("ID").isNull(), found);
}

void TstEmbeddedTsql::spDatabasesListsTheFolder() {
    // Two more databases whose names differ in letter case, to show how the list is ordered.
    server_->createEmptyDatabase("beta");
    server_->createEmptyDatabase("Alfa");
    // Opening for writing creates a file that is not a database; it must not appear in the list.
    QFile other(server_->folder() + "/notes.txt");
    QVERIFY(other.open(QIODevice::WriteOnly));
    diverse_->close();
    diverse_->clearSql();
    diverse_->setSql({"sp_databases"});
    diverse_->open();
    QCOMPARE(diverse_->fieldNames(), (QStringList{"DATABASE_NAME", "DATABASE_SIZE", "REMARKS"}));
    QStringList names;
    for (; !diverse_->eof(); diverse_->next()) {
        names << diverse_->field(0).asString();
        QVERIFY(diverse_->fieldByName("REMARKS").isNull());
    }
    // The order ignores letter case: a < b < q gives Alfa, beta, QUILLMOR, where a plain byte
    // order would put beta after QUILLMOR.
    QCOMPARE(names, (QStringList{"Alfa", "beta", "QUILLMOR"}));
}

void TstEmbeddedTsql::serverOnlyConnectionUsesMaster() {
    DbConnection server;
    // An empty database name yields a connection to the server alone.
    server.setConnectionString(server_->connectionString(QString()));
    server.open();
    DbQuery list(&server, QStringLiteral("QDIVERSE"));
    list.setSql({"sp_databases"});
    list.open();
    QStringList names;
    for (; !list.eof(); list.next()) {
        names << list.field(0).asString();
    }
    // The server-only connection also lists master, ahead of QUILLMOR in the same case-blind
    // order.
    QCOMPARE(names, (QStringList{"master", "QUILLMOR"}));
}

// Supplies main() with a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TstEmbeddedTsql)
#include "tst_EmbeddedTsql.moc"
