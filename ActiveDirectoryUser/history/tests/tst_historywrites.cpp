// The writes made outside the rights area (the service account editor, the caretaker
// editor, the access review's revoke and copy) leave their history rows; two tools writing at
// once keep one chain; verification finds what was changed by hand.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTest>
#include <QThread>

#include "ChangeHistory.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "HistoryReader.h"
#include "PostedGrant.h"
#include "ProductTables.h"
#include "RightsChanges.h"
#include "RightsWindow.h"
#include "ServiceAccount.h"

using qmad::history::ChainVerifier;

namespace {

// The single account entry every test opens the rights window with, tagged as a user account.
const QList<RightsWindow::Entry> kEntries{{QStringLiteral("jdoe: John Doe"), AccountTagUser}};

// Reads the named columns of every history row through rw.server() on the rights database, ordered
// by HISTORYID, so index 0 is the oldest change and tests can compare rows by position.
QList<QVariantList> history(RightsWindow& rw, const QString& columns) {
    return rw.server().rows(
        RightsWindow::kDatabase,
        QStringLiteral("SELECT %1 FROM QMADCHANGEHISTORY ORDER BY HISTORYID").arg(columns));
}

// Parses a stored before- or after-values text; text that is empty or not a JSON object gives an
// empty object, so a missing member reads as undefined and its toString() as an empty string.
QJsonObject json(const QVariant& text) {
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// Every text of every history row, joined.
QString allHistoryText(RightsWindow& rw) {
    // Each value ends with a bar, so a searched fragment cannot match across the end of one column
    // and the start of the next.
    QString text;
    for (const QVariantList& row : history(rw, QStringLiteral("*")))
        for (const QVariant& value : row)
            text += value.toString() + u'|';
    return text;
}

// Grants `count` keys in the first product through its own connection, one Save each.
void grantThroughOwnConnection(const QString& connectionString, const QString& prefix, int count,
                               QString* error) {
    // Any DbError ends the whole run at that grant and leaves its text in *error; the test thread
    // reads it only after wait() has returned, and grants already committed stay.
    try {
        qmad::db::DbConnection connection;
        connection.setConnectionString(connectionString);
        connection.open();
        // Each thread sets up the history of its own connection by hand: state Ready and a domain
        // account built from the prefix, so the two writers record under different accounts.
        auto& changes = qmad::history::ChangeHistory::of(connection);
        changes.setState(qmad::history::ChangeHistory::State::Ready);
        changes.setDomainAccount([prefix] { return QStringLiteral("CLINIC\\") + prefix; });
        qmad::db::DbQuery rights(&connection, QStringLiteral("QQUILLMORADACCESS"));
        qmad::rights::prepareRightsQuery(rights);
        for (int i = 0; i < count; ++i) {
            // The lookup reads outside the transaction, as right after opening: the embedded
            // engine cannot turn a read that another writer has overtaken into a write.
            rights.close();
            // Keys are prefix plus counter, e.g. prefix "a" with i = 3 gives CLINIC\a3, so the two
            // threads never grant the same key and 25 grants each make 50 distinct rows.
            rights.setParam(QString::fromLatin1(qmad::rights::kKeyParam),
                            QStringLiteral("CLINIC\\%1%2").arg(prefix).arg(i));
            rights.open();
            // Each grant is its own transaction, begun after the lookup and committed at once, so
            // the commits of the two threads interleave one grant at a time, which is what the
            // chain check after the join exercises.
            connection.beginTrans();
            rights.insert();
            rights.fieldByName(QStringLiteral("ADUSERORGROUPNAME"))
                .setAsString(QStringLiteral("CLINIC\\%1%2").arg(prefix).arg(i));
            rights.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(QStringLiteral("System"));
            rights.fieldByName(QStringLiteral("QMWRITEACCESS")).setAsString(QStringLiteral("F"));
            rights.fieldByName(QStringLiteral("QMSIGNRIGHTS")).setAsString(QStringLiteral("F"));
            rights.post();
            connection.commitTrans();
        }
    } catch (const qmad::db::DbError& e) {
        *error = e.text();
    }
}

// Grants `key` in the first product through a data set of `connection`.
void grant(qmad::db::DbConnection& connection, const QString& key) {
    // Every grant made here has user type System, so its after-values contain that word, which the
    // edited-row case of verificationFindsHandChanges rewrites.
    qmad::testsupport::postGrant(connection, key, QStringLiteral("System"), QStringLiteral("F"));
}

}  // namespace

// Each test opens its own RightsWindow, and the checks on HISTORYID assume the history starts
// empty with the first row numbered 1.
class HistoryWritesTest : public QObject {
    Q_OBJECT
private slots:
    void serviceAccountRecordsOnlyThatItChanged();
    void caretakerLinkRecorded();
    void reviewRevokeAndCopyRecorded();
    void twoWritersKeepOneChain();
    void savepointRollbackTakesItsHistoryBack();
    void savesOfEverySizeKeepEachRowInItsPlace();
    void rowStoredOtherwiseThanWrittenFailsTheCommit();
    void verificationFindsHandChanges_data();
    void verificationFindsHandChanges();
};

void HistoryWritesTest::serviceAccountRecordsOnlyThatItChanged() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // The two saves pass the same name and different passwords, so the second save changes only
    // the password.
    qmad::account::SaveServiceAccount(
        *w.DBGetUserADO, *w.QACTIVEDIRUSER,
        {QStringLiteral("c3RvcmVkTmFtZQ=="), QStringLiteral("c3TdbsIcNIKbm9tztuFx")});
    qmad::account::SaveServiceAccount(
        *w.DBGetUserADO, *w.QACTIVEDIRUSER,
        {QStringLiteral("c3RvcmVkTmFtZQ=="), QStringLiteral("c3TdbsIcNIKbm9tztuFy")});
    const auto rows =
        history(rw, QStringLiteral("TABLENAME, ROWKEY, CHANGEACTION, BEFOREVALUES, AFTERVALUES"));
    // Two saves give two rows: an INSERT keyed by the table's own name, then an UPDATE of the same
    // row.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("ACTIVEDIRUSER"));
    QCOMPARE(rows[0][1].toString(), QStringLiteral("ACTIVEDIRUSER"));
    QCOMPARE(rows[0][2].toString(), QStringLiteral("INSERT"));
    // The password never appears as a value: the insert's after-value and the update's before- and
    // after-values hold only the fixed markers compared here, and the unchanged name gets its own
    // marker rather than its text.
    QCOMPARE(json(rows[0][4]).value("QMPASSWORD").toString(), QStringLiteral("(ändrat)"));
    QCOMPARE(rows[1][2].toString(), QStringLiteral("UPDATE"));
    QCOMPARE(json(rows[1][3]).value("QMPASSWORD").toString(), QStringLiteral("(dolt)"));
    QCOMPARE(json(rows[1][4]).value("QMUSERNAME").toString(), QStringLiteral("(oförändrat)"));
    QCOMPARE(json(rows[1][4]).value("QMPASSWORD").toString(), QStringLiteral("(ändrat)"));
    // The fragments are the common starts of the stored texts without their last characters, so
    // one fragment covers both passwords; every column of every history row is searched.
    const QString all = allHistoryText(rw);
    for (const char* secret : {"c3RvcmVkTmFtZQ", "c3TdbsIcNIKbm9tztuF"})
        QVERIFY2(!all.contains(QLatin1String(secret)), secret);
}

void HistoryWritesTest::caretakerLinkRecorded() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // The edit goes through a plain data set on DBGetUserADO with no call on the history, so the
    // history row checked below comes from the post alone.
    qmad::db::DbQuery caretakers(w.DBGetUserADO, QStringLiteral("QVARDGIVARE"));
    caretakers.setSql({QStringLiteral("SELECT * FROM VARDGIVARE WHERE VARDGIVARENR = 2")});
    caretakers.open();
    const QString name = caretakers.fieldByName(QStringLiteral("VARDGIVARE")).asString();
    caretakers.edit();
    caretakers.fieldByName(QStringLiteral("ADUSERNAME"))
        .setAsString(QStringLiteral("CLINIC\\jdoe"));
    caretakers.post();
    const auto rows = history(rw, QStringLiteral("TABLENAME, ROWKEY, BEFOREVALUES, AFTERVALUES"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("VARDGIVARE"));
    // The row key is the caretaker number from the WHERE clause; the before-value of ADUSERNAME is
    // null, and the after-values carry the unchanged VARDGIVARE name as well as the new link.
    QCOMPARE(rows[0][1].toString(), QStringLiteral("2"));
    QVERIFY(json(rows[0][2]).value("ADUSERNAME").isNull());
    QCOMPARE(json(rows[0][3]).value("ADUSERNAME").toString(), QStringLiteral("CLINIC\\jdoe"));
    QCOMPARE(json(rows[0][3]).value("VARDGIVARE").toString(), name);
}

void HistoryWritesTest::reviewRevokeAndCopyRecorded() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // Setup rows for one account in the two access tables; the count of three history rows below
    // shows that rows stored through storeRow record none.
    rw.storeRow(QStringLiteral("CLINIC\\anna"), QStringLiteral("FTV"), "T", "F");
    rw.storeRow(QStringLiteral("CLINIC\\anna"), QStringLiteral("System"), "F", "T",
                QStringLiteral("QUILLMORTS32ADACCESS"));
    // Product 0 and product 1 land in QUILLMORADACCESS and QUILLMORTS32ADACCESS, as the table
    // names of history rows 1 and 2 show; tessel keeps morvik's type FTV although the row stored
    // in the second table is System.
    qmad::review::ReviewLine morvik;
    morvik.key = QStringLiteral("CLINIC\\anna");
    morvik.product = 0;
    morvik.userType = QStringLiteral("FTV");
    morvik.flags.fill(QStringLiteral("F"));
    morvik.flags[0] = QStringLiteral("T");
    qmad::review::ReviewLine tessel = morvik;
    tessel.product = 1;
    // The copy runs before the revoke, so its INSERT gets the lowest HISTORYID; the expected
    // result is an empty stored list.
    QCOMPARE(
        qmad::review::copyRights(*w.DBGetUserADO, {morvik}, {QStringLiteral("CLINIC\\bo")}).stored,
        QStringList());
    qmad::review::revokeLines(*w.DBGetUserADO, {morvik, tessel});
    // The review writes are committed explicitly before the history is read.
    w.DBGetUserADO->commitTrans();

    const auto rows = history(rw, QStringLiteral("TABLENAME, ROWKEY, CHANGEACTION, BEFOREVALUES"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].mid(0, 3), (QVariantList{"QUILLMORADACCESS", "CLINIC\\bo", "INSERT"}));
    QCOMPARE(rows[1].mid(0, 3), (QVariantList{"QUILLMORADACCESS", "CLINIC\\anna", "DELETE"}));
    QCOMPARE(rows[2].mid(0, 3), (QVariantList{"QUILLMORTS32ADACCESS", "CLINIC\\anna", "DELETE"}));
    // The before-values of the second delete come from the row as stored, System with signing
    // right T, not from the review line, which says FTV.
    QCOMPARE(json(rows[2][3]).value("QMUSERTYPE").toString(), QStringLiteral("System"));
    QCOMPARE(json(rows[2][3]).value("QMSIGNRIGHTS").toString(), QStringLiteral("T"));
}

// Two tools granting at the same time through their own connections: every change is
// recorded once and the history stays one unbroken chain.
void HistoryWritesTest::twoWritersKeepOneChain() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    // Each thread opens its own connection from this string, apart from DBGetUserADO.
    const QString connection = rw.server().connectionString(RightsWindow::kDatabase);
    QString errorA, errorB;
    QThread* a =
        QThread::create(grantThroughOwnConnection, connection, QStringLiteral("a"), 25, &errorA);
    QThread* b =
        QThread::create(grantThroughOwnConnection, connection, QStringLiteral("b"), 25, &errorB);
    a->start();
    b->start();
    // Each thread gets 60 seconds; one still running fails the test here.
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    delete a;
    delete b;
    QCOMPARE(errorA, QString());
    QCOMPARE(errorB, QString());
    // Fifty rights rows, 25 per thread, show no grant was lost; a rowCount of 50 with empty break
    // text shows each grant recorded once in a single unbroken chain.
    QCOMPARE(rw.rightsRows().size(), 50);
    const auto result = qmad::history::verifyHistory(*rw.w().DBGetUserADO);
    QCOMPARE(result.breakText, QString());
    QCOMPARE(result.rowCount, qint64(50));
}

// A savepoint rolled back takes the history of the writes it undid with it; the writes
// before it and after it keep theirs.
void HistoryWritesTest::savepointRollbackTakesItsHistoryBack() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    qmad::db::DbConnection& connection = *rw.w().DBGetUserADO;
    // A transaction is begun only when none is open, so all grants below run inside one
    // transaction that the final commit ends.
    if (!connection.inTransaction())
        connection.beginTrans();
    grant(connection, QStringLiteral("CLINIC\\kept"));
    // The two grants between the savepoint and the rollback are undone with their history rows;
    // the chain then verifies with two rows, so the grant after the rollback links onto the kept
    // one.
    connection.saveTransaction(QStringLiteral("qmad_test"));
    grant(connection, QStringLiteral("CLINIC\\undone1"));
    grant(connection, QStringLiteral("CLINIC\\undone2"));
    connection.rollbackToSavepoint(QStringLiteral("qmad_test"));
    grant(connection, QStringLiteral("CLINIC\\after"));
    connection.commitTrans();

    const auto rows = history(rw, QStringLiteral("ROWKEY"));
    QCOMPARE(rows, (QList<QVariantList>{{"CLINIC\\kept"}, {"CLINIC\\after"}}));
    QCOMPARE(rw.rightsRows().size(), 2);
    const auto result = qmad::history::verifyHistory(connection);
    QCOMPARE(result.breakText, QString());
    QCOMPARE(result.rowCount, qint64(2));
}

// Saves of a few, of several full inserts and a short one, and of exactly one full insert
// (20 rows each) in a row: every history row holds its own change, in the order made.
void HistoryWritesTest::savesOfEverySizeKeepEachRowInItsPlace() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    qmad::db::DbConnection& connection = *rw.w().DBGetUserADO;
    QStringList keys;
    // Sizes 3, 41, 20 and 5 give 69 grants, each size committed as its own transaction; with 20
    // rows to a full insert, 41 is two full inserts plus a short one of 1, and 20 is exactly one.
    for (const int size : {3, 41, 20, 5}) {
        if (!connection.inTransaction())
            connection.beginTrans();
        for (int i = 0; i < size; ++i) {
            keys << QStringLiteral("CLINIC\\s%1u%2").arg(size).arg(i);
            grant(connection, keys.last());
        }
        connection.commitTrans();
    }
    const auto rows = history(rw, QStringLiteral("HISTORYID, ROWKEY, AFTERVALUES"));
    QCOMPARE(rows.size(), keys.size());
    for (int i = 0; i < rows.size(); ++i) {
        // HISTORYID runs 1 to 69 without gaps, and row i's key and after-values name the i-th key
        // granted, so no row moved into another's place within or across inserts.
        QCOMPARE(rows[i][0].toInt(), i + 1);
        QCOMPARE(rows[i][1].toString(), keys[i]);
        QCOMPARE(json(rows[i][2]).value(QStringLiteral("ADUSERORGROUPNAME")).toString(), keys[i]);
    }
    const auto result = qmad::history::verifyHistory(connection);
    QCOMPARE(result.breakText, QString());
    QCOMPARE(result.rowCount, qint64(keys.size()));
}

// A history row the database stores otherwise than it was written would never verify: the
// commit fails, and the transaction keeps its change to be saved again.
void HistoryWritesTest::rowStoredOtherwiseThanWrittenFailsTheCommit() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    qmad::db::DbConnection& connection = *rw.w().DBGetUserADO;
    // After each history insert the trigger rewrites WORKSTATION, so the stored row differs from
    // what was written, which the commit is expected to refuse.
    rw.server().exec(RightsWindow::kDatabase,
                     QStringLiteral("CREATE TRIGGER reword AFTER INSERT ON QMADCHANGEHISTORY "
                                    "BEGIN UPDATE QMADCHANGEHISTORY SET WORKSTATION = 'elsewhere' "
                                    "WHERE HISTORYID = NEW.HISTORYID; END"));
    if (!connection.inTransaction())
        connection.beginTrans();
    grant(connection, QStringLiteral("CLINIC\\anna"));
    try {
        // Reaching QFAIL means the commit accepted the altered row; otherwise the error text must
        // contain the fixed message checked below.
        connection.commitTrans();
        QFAIL("the commit went through");
    } catch (const qmad::db::DbError& e) {
        QVERIFY2(e.text().contains(QStringLiteral("lagrade inte raden")), qPrintable(e.text()));
    }
    // The transaction is still open, and neither its history row nor its rights row can be seen
    // through the server.
    QVERIFY(connection.inTransaction());
    QCOMPARE(history(rw, QStringLiteral("HISTORYID")).size(), 0);
    QCOMPARE(rw.rightsRows().size(), 0);

    // The open transaction holds the file's write lock: the trigger goes through it.
    qmad::db::DbQuery drop(&connection);
    drop.setSql({QStringLiteral("DROP TRIGGER reword")});
    drop.execSQL();
    // The same transaction is committed again with the grant it kept; without the trigger the row
    // is stored as written, with the machine's host name as its workstation.
    connection.commitTrans();
    QCOMPARE(history(rw, QStringLiteral("ROWKEY, WORKSTATION")),
             (QList<QVariantList>{{"CLINIC\\anna", QSysInfo::machineHostName()}}));
    QCOMPARE(qmad::history::verifyHistory(connection).rowCount, qint64(1));
}

void HistoryWritesTest::verificationFindsHandChanges_data() {
    QTest::addColumn<QString>("handChange");
    QTest::addColumn<int>("brokenAt");
    QTest::addColumn<qint64>("brokenRow");
    // Each row gives a statement run straight on the database, the break kind the verifier must
    // report and the row number its text must name.
    QTest::newRow("row edited")
        << "UPDATE QMADCHANGEHISTORY SET AFTERVALUES = replace(AFTERVALUES, 'System', "
           "'Security') WHERE HISTORYID = 2"
        << int(ChainVerifier::Break::Edited) << qint64(2);
    // Deleting row 2 is reported at row 3, the row that followed it.
    QTest::newRow("row deleted") << "DELETE FROM QMADCHANGEHISTORY WHERE HISTORYID = 2"
                                 << int(ChainVerifier::Break::Deleted) << qint64(3);
    // The new row copies row 3 whole, hashes included, under HISTORYID 4, and is expected to be
    // reported as Inserted at row 4.
    QTest::newRow("row inserted")
        << "INSERT INTO QMADCHANGEHISTORY SELECT 4, CHANGEDAT, DOMAINACCOUNT, SQLLOGIN, "
           "WORKSTATION, PROGRAMVERSION, TABLENAME, ROWKEY, CHANGEACTION, BEFOREVALUES, "
           "AFTERVALUES, PREVHASH, ROWHASH FROM QMADCHANGEHISTORY WHERE HISTORYID = 3"
        << int(ChainVerifier::Break::Inserted) << qint64(4);
}

void HistoryWritesTest::verificationFindsHandChanges() {
    QFETCH(QString, handChange);
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    for (const char* key : {"CLINIC\\a", "CLINIC\\b", "CLINIC\\c"})
        grant(*w.DBGetUserADO, QLatin1String(key));
    // A clean verification of the three grants comes first; its head hash is handed to the
    // verification after the hand change.
    const auto before = qmad::history::verifyHistory(*w.DBGetUserADO);
    QCOMPARE(before.rowCount, qint64(3));
    QCOMPARE(before.brokenAt, ChainVerifier::Break::None);

    rw.server().exec(RightsWindow::kDatabase, handChange);
    const auto after = qmad::history::verifyHistory(*w.DBGetUserADO, before.headHash);
    // brokenAt is compared as an int against the data column, and breakText must name the row as
    // "row N", e.g. "row 3" for the deletion.
    QTEST(int(after.brokenAt), "brokenAt");
    QFETCH(qint64, brokenRow);
    QVERIFY2(after.breakText.contains(QStringLiteral("row %1").arg(brokenRow)),
             qPrintable(after.breakText));
}

QTEST_MAIN(HistoryWritesTest)
#include "tst_historywrites.moc"
