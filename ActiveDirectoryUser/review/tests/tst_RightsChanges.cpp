// The review's revoke and copy on a real embedded product database (no directory needed):
// all or nothing, recorded as pending work, and a copy leaves alone the accounts the main
// window holds an unsaved row for.
#include <QTest>

#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "RightsChanges.h"
#include "TestServer.h"

using namespace qmad::review;
using qmad::db::DbConnection;
using qmad::testsupport::TestServer;

namespace {

// The embedded database that the fixture creates from the demo script and that every query in the
// test reads.
const QString kDb = QStringLiteral("PRODUKT");

// A review line for one account in one product, an ordinary user with every flag "F". Product 0 is
// the one whose caption the expected texts show as Morvik.
ReviewLine line(const QString& key, int product = 0) {
    ReviewLine l;
    l.key = key;
    l.product = product;
    l.userType = QStringLiteral("Ordinary");
    l.flags.fill(QStringLiteral("F"));
    return l;
}

}  // namespace

class TstRightsChanges : public QObject {
    Q_OBJECT
private slots:
    void init();
    void copyLeavesStoredAndUnsavedTargetsAlone();
    void halfWayFailureLeavesNothingPending_data();
    void halfWayFailureLeavesNothingPending();

private:
    QStringList keysInTransaction();
    QStringList keysStored();
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<DbConnection> connection_;
};

// Runs before every test function and data row, so rows inserted by one case never reach the next.
// It ends with a transaction open, which the functions under test work in and which each test
// commits itself.
void TstRightsChanges::init() {
    server_ = std::make_unique<TestServer>();
    server_->createDatabase(kDb, TestServer::demoScriptPath());
    connection_ = std::make_unique<DbConnection>();
    connection_->setConnectionString(server_->connectionString(kDb));
    connection_->open();
    // The rights table as opening the database makes it.
    qmad::db::DbQuery create(connection_.get(), QStringLiteral("QCREATE"));
    create.setSql({QStringLiteral(
        "CREATE TABLE QUILLMORADACCESS (ADUSERORGROUPNAME varchar(255) NOT NULL PRIMARY KEY, "
        "QMUSERTYPE varchar(20) NULL, QMWRITEACCESS char(1) NOT NULL, QMSIGNRIGHTS char(1) NOT "
        "NULL, READONLYPRESENTATION char(1) NULL)")});
    // Creating the table fails when the demo script has already made it. That failure is swallowed
    // so that either database works.
    try {
        create.execSQL();
    } catch (const qmad::db::DbError&) {
        // The demo database has it already.
    }
    // alice is the copy source, bob a copy target that already has a stored row, and zed the
    // account whose delete the trigger refuses.
    for (const char* key : {"CLINIC\\alice", "CLINIC\\bob", "CLINIC\\zed"})
        server_->exec(kDb, QStringLiteral("INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, "
                                          "QMUSERTYPE, QMWRITEACCESS, QMSIGNRIGHTS) VALUES "
                                          "('%1', 'Ordinary', 'F', 'F')")
                               .arg(QLatin1String(key)));
    // A fixture that refuses one account's change half-way through a revoke or a copy.
    server_->exec(kDb, QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON "
                                      "QUILLMORADACCESS WHEN OLD.ADUSERORGROUPNAME = "
                                      "'CLINIC\\zed' BEGIN SELECT RAISE(ABORT, 'refused by the "
                                      "fixture'); END"));
    // yves is refused on insert, so a copy to dave and then yves has already inserted dave when it
    // fails.
    server_->exec(kDb, QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON "
                                      "QUILLMORADACCESS WHEN NEW.ADUSERORGROUPNAME = "
                                      "'CLINIC\\yves' BEGIN SELECT RAISE(ABORT, 'refused by the "
                                      "fixture'); END"));
    // keysInTransaction reads through this connection inside the transaction. keysStored is read
    // through the server instead, and the tests compare it only after committing.
    connection_->beginTrans();
}

// Keys as this connection sees them, its uncommitted changes included, sorted by key.
QStringList TstRightsChanges::keysInTransaction() {
    qmad::db::DbQuery query(connection_.get(), QStringLiteral("QKEYS"));
    query.setSql(
        {QStringLiteral("SELECT ADUSERORGROUPNAME FROM QUILLMORADACCESS ORDER BY "
                        "ADUSERORGROUPNAME")});
    query.open();
    QStringList keys;
    for (; !query.eof(); query.next())
        keys << query.field(0).asString();
    return keys;
}

QStringList TstRightsChanges::keysStored() {
    QStringList keys;
    for (const QVariantList& row :
         server_->rows(kDb, QStringLiteral("SELECT ADUSERORGROUPNAME FROM QUILLMORADACCESS ORDER "
                                           "BY ADUSERORGROUPNAME")))
        keys << row.value(0).toString();
    return keys;
}

// bob has a stored row, carol an unsaved grant in the main window (spelled in other letter
// case and with a trailing blank): both are named and skipped; dave gets his copy.
void TstRightsChanges::copyLeavesStoredAndUnsavedTargetsAlone() {
    // The last argument lists the main window's unsaved rows as product and key. carol's entry
    // differs in letter case and has a trailing blank, so the match must ignore both.
    const CopySkipped skipped =
        copyRights(*connection_, {line(QStringLiteral("CLINIC\\alice"))},
                   {QStringLiteral("CLINIC\\bob"), QStringLiteral("CLINIC\\carol"),
                    QStringLiteral("CLINIC\\dave")},
                   {{0, QStringLiteral("clinic\\CAROL ")}});
    QCOMPARE(skipped.stored, QStringList{"CLINIC\\bob (Morvik)"});
    QCOMPARE(skipped.unsaved, QStringList{"CLINIC\\carol (Morvik)"});
    QCOMPARE(keysInTransaction(),
             (QStringList{"CLINIC\\alice", "CLINIC\\bob", "CLINIC\\dave", "CLINIC\\zed"}));
    // Only dave's insert is recorded. The skipped targets leave no pending work, and the one entry
    // carries a reapply action.
    QCOMPARE(connection_->pendingWork().size(), 1);
    QCOMPARE(connection_->pendingWork().first().what,
             QStringLiteral("CLINIC\\dave (Morvik): kopierad rättighet"));
    QVERIFY(connection_->pendingWork().first().reapply);
    connection_->commitTrans();
    QCOMPARE(keysStored(),
             (QStringList{"CLINIC\\alice", "CLINIC\\bob", "CLINIC\\dave", "CLINIC\\zed"}));
}

// false runs a revoke of alice and then zed, and true a copy to dave and then yves. In each, the
// first change succeeds and a trigger refuses the second.
void TstRightsChanges::halfWayFailureLeavesNothingPending_data() {
    QTest::addColumn<bool>("copy");
    QTest::newRow("revoke: alice deleted, then zed refused") << false;
    QTest::newRow("copy: dave inserted, then yves refused") << true;
}

void TstRightsChanges::halfWayFailureLeavesNothingPending() {
    QFETCH(bool, copy);
    // Taken inside the open transaction before the call, so the comparison afterwards shows that
    // the first change (alice's delete or dave's insert) was undone as well.
    const QStringList before = keysInTransaction();
    try {
        if (copy)
            copyRights(*connection_, {line(QStringLiteral("CLINIC\\alice"))},
                       {QStringLiteral("CLINIC\\dave"), QStringLiteral("CLINIC\\yves")});
        else
            revokeLines(*connection_, {line(QStringLiteral("CLINIC\\alice")),
                                       line(QStringLiteral("CLINIC\\zed"))});
        // Reached only if neither function throws.
        QFAIL("the fixture did not refuse");
    } catch (const qmad::db::DbError& e) {
        QVERIFY2(e.text().contains(QStringLiteral("refused by the fixture")), qPrintable(e.text()));
    }
    QCOMPARE(keysInTransaction(), before);
    // The failure must not end the caller's transaction, and no pending work from the first change
    // may remain.
    QVERIFY(connection_->inTransaction());
    QCOMPARE(connection_->pendingWork().size(), 0);
    // After the commit, the stored keys must still equal those from before the call.
    connection_->commitTrans();
    QCOMPARE(keysStored(), before);
}

QTEST_GUILESS_MAIN(TstRightsChanges)
#include "tst_RightsChanges.moc"
