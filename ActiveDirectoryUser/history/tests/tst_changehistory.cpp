// The change history as an administrator produces it: each kind of write through the main
// window and the editors' data sets leaves exactly its history rows, in the same transaction
// as the write, on a real embedded database file.
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>

#include "ChangeHistory.h"
#include "CoverPanel.h"
#include "DBCheckBox.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "HistoryReader.h"
#include "HistorySchema.h"
#include "IniFile.h"
#include "ProductTables.h"
#include "RightsHandlers.h"
#include "RightsWindow.h"
#include "StageButtons.h"
#include "StatementRecorder.h"

using qmad::history::ChangeHistory;
using qmad::rights::kWriteFailed;

namespace {

// The key of the first entry, "jdoe", under the test domain.
const QString kKey = QStringLiteral("CLINIC\\jdoe");
const QList<RightsWindow::Entry> kEntries{{QStringLiteral("jdoe: John Doe"), AccountTagUser},
                                          {QStringLiteral("anna: Anna Berg"), AccountTagUser}};

// One history row as read back, with its JSON columns parsed.
struct Change {
    QString table, key, action;
    QJsonObject before, after;
    QString person;
};

// A NULL or non-JSON text gives an empty object, so the missing image of an insert or a delete
// tests as isEmpty.
QJsonObject json(const QVariant& text) {
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// Rows come in HISTORYID order, which is the order they were written.
QList<Change> changes(RightsWindow& rw) {
    QList<Change> list;
    const auto rows = rw.server().rows(
        RightsWindow::kDatabase,
        QStringLiteral("SELECT TABLENAME, ROWKEY, CHANGEACTION, BEFOREVALUES, AFTERVALUES, "
                       "DOMAINACCOUNT FROM QMADCHANGEHISTORY ORDER BY HISTORYID"));
    for (const QVariantList& row : rows)
        list << Change{row[0].toString(), row[1].toString(), row[2].toString(),
                       json(row[3]),      json(row[4]),      row[5].toString()};
    return list;
}

int historyCount(RightsWindow& rw) {
    return rw.server()
        .queryScalar(RightsWindow::kDatabase,
                     QStringLiteral("SELECT count(*) FROM QMADCHANGEHISTORY"))
        .toInt();
}

// Both an unbroken chain and the exact row count are required; on a mismatch the break text is
// logged.
bool chainIntact(qmad::db::DbConnection& connection, qint64 rows) {
    const auto result = qmad::history::verifyHistory(connection);
    if (result.brokenAt != qmad::history::ChainVerifier::Break::None || result.rowCount != rows) {
        qWarning("chain: %lld rows, %s", result.rowCount, qPrintable(result.breakText));
        return false;
    }
    return true;
}

// The administrator logs in with a typed account.
void typeDomainLogin(TfrmQMADUserMain& w) {
    w.RadioButton2->setChecked(true);
    w.Edit1->setText(QStringLiteral("eva"));
}

}  // namespace

class ChangeHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void grantEditRevokeEachLeaveTheirRow();
    void unchangedSaveLeavesNothing();
    void cancelLeavesNoHistory_data();
    void cancelLeavesNoHistory();
    void beforeValuesAreTheDatabasesNotTheWindows();
    void switchChangeRecorded();
    void failedHistoryWriteFailsSaveAndKeepsItPending_data();
    void failedHistoryWriteFailsSaveAndKeepsItPending();
    void statementsOfASavedGrantAndSwitch();
    void missingTableRefusesChanges();
    void notRequiredWritesWithoutHistoryAndSaysSo();
};

// Three Saves of one key give an INSERT, then an UPDATE, then a DELETE, with each before image
// equal to the previous after image.
void ChangeHistoryTest::grantEditRevokeEachLeaveTheirRow() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    typeDomainLogin(w);
    rw.select(0);
    // Pressing dbReadOnly on an entry without a row creates its rights row.
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    RightsWindow::press(w.DBCheckBox1);
    // answering returns the messages the Save showed; an empty list means it showed none.
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());

    RightsWindow::press(w.DBCheckBox2);
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());

    RightsWindow::press(w.dbReadOnly);  // revoke: deleted at once, in the open transaction
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());

    const QList<Change> list = changes(rw);
    QCOMPARE(list.size(), 3);
    for (const Change& change : list) {
        QCOMPARE(change.table, QStringLiteral("QUILLMORADACCESS"));
        QCOMPARE(change.key, kKey);
        QCOMPARE(change.person, QStringLiteral("CLINIC\\eva"));
    }
    QCOMPARE(list[0].action, QStringLiteral("INSERT"));
    QVERIFY(list[0].before.isEmpty());
    QCOMPARE(list[0].after.value("QMUSERTYPE").toString(), QStringLiteral("System"));
    QCOMPARE(list[0].after.value("QMWRITEACCESS").toString(), QStringLiteral("T"));
    QCOMPARE(list[0].after.value("QMSIGNRIGHTS").toString(), QStringLiteral("F"));
    // A column without a value appears in the JSON as null, not as a missing member.
    QVERIFY(list[0].after.value("DELETEDICOMDIR").isNull());
    // All eleven columns of the rights table are recorded.
    QCOMPARE(list[0].after.size(), 11);

    QCOMPARE(list[1].action, QStringLiteral("UPDATE"));
    QCOMPARE(list[1].before, list[0].after);
    QCOMPARE(list[1].after.value("QMSIGNRIGHTS").toString(), QStringLiteral("T"));

    QCOMPARE(list[2].action, QStringLiteral("DELETE"));
    QCOMPARE(list[2].before, list[1].after);
    QVERIFY(list[2].after.isEmpty());
    QVERIFY(chainIntact(*w.DBGetUserADO, 3));
}

// A Save that writes values equal to the stored ones changes no database row.
void ChangeHistoryTest::unchangedSaveLeavesNothing() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(kKey, QStringLiteral("System"), QStringLiteral("T"));
    rw.select(0);
    RightsWindow::press(w.DBCheckBox1);
    // The second press restores the stored value, so the Save writes values equal to those in the
    // database.
    RightsWindow::press(w.DBCheckBox1);
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    QCOMPARE(historyCount(rw), 0);
}

void ChangeHistoryTest::cancelLeavesNoHistory_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("revoke") << "revoke";
    QTest::newRow("grant") << "grant";
    QTest::newRow("switch") << "switch";
}

void ChangeHistoryTest::cancelLeavesNoHistory() {
    QFETCH(QString, change);
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // A stored row for anna gives the revoke case a row to remove.
    rw.storeRow(QStringLiteral("CLINIC\\anna"), QStringLiteral("System"));
    rw.save();  // from here on every change waits in a transaction
    if (change == QLatin1String("revoke")) {
        rw.select(1);
        RightsWindow::press(w.dbReadOnly);
    } else if (change == QLatin1String("grant")) {
        rw.select(0);
        RightsWindow::press(w.dbReadOnly);
        rw.chooseUserType(QStringLiteral("FTV"));
    } else {
        RightsWindow::press(w.DBCheckBox3);
    }
    QCOMPARE(rw.answering([&] { rw.cancel(); }), QStringList());
    QCOMPARE(historyCount(rw), 0);
    // Only anna's stored row remains, so neither a revoke nor a grant was kept.
    QCOMPARE(rw.rightsRows().size(), 1);
    // An empty history still counts as an intact chain, with zero rows.
    QVERIFY(chainIntact(*w.DBGetUserADO, 0));
}

// Another session changed the user type after the window read the row: the history shows
// the type the database held, not the one the window showed.
void ChangeHistoryTest::beforeValuesAreTheDatabasesNotTheWindows() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(kKey, QStringLiteral("System"));
    rw.select(0);
    // This update goes straight to the database, behind the window's back.
    rw.server().exec(RightsWindow::kDatabase,
                     QStringLiteral("UPDATE QUILLMORADACCESS SET QMUSERTYPE = 'Security'"));
    RightsWindow::press(w.DBCheckBox2);
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    const QList<Change> list = changes(rw);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].before.value("QMUSERTYPE").toString(), QStringLiteral("Security"));
    QCOMPARE(list[0].before.value("QMSIGNRIGHTS").toString(), QStringLiteral("F"));
    QCOMPARE(list[0].after.value("QMUSERTYPE").toString(), QStringLiteral("Security"));
    QCOMPARE(list[0].after.value("QMSIGNRIGHTS").toString(), QStringLiteral("T"));
}

void ChangeHistoryTest::switchChangeRecorded() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    RightsWindow::press(w.DBCheckBox3);   // ACTIVATED 1 -> 0
    RightsWindow::press(w.DBCheckBox14);  // USEDNSDOMAINNAME: no row -> 1
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    const QList<Change> list = changes(rw);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].table, QStringLiteral("FIELDCOUNTERS"));
    QCOMPARE(list[0].key, QStringLiteral("ACTIVEDIRECTORY/ACTIVATED"));
    QCOMPARE(list[0].action, QStringLiteral("UPDATE"));
    QCOMPARE(list[0].before.value("COUNTER").toInt(), 1);
    QCOMPARE(list[0].after.value("COUNTER").toInt(), 0);
    QCOMPARE(list[1].key, QStringLiteral("ACTIVEDIRECTORY/USEDNSDOMAINNAME"));
    QCOMPARE(list[1].action, QStringLiteral("INSERT"));
    QCOMPARE(list[1].after.value("COUNTER").toInt(), 1);
    QVERIFY(chainIntact(*w.DBGetUserADO, 2));
}

// The history rows are refused: one message, neither the rights row nor a history row is in
// the database, the grant stays to be saved (in the data set when it was the transaction's
// only change, in the open transaction when changes wait there) and a later Save writes both.
void ChangeHistoryTest::failedHistoryWriteFailsSaveAndKeepsItPending_data() {
    QTest::addColumn<bool>("waitingInTransaction");
    QTest::newRow("first change") << false;
    QTest::newRow("changes waiting in a transaction") << true;
}

void ChangeHistoryTest::failedHistoryWriteFailsSaveAndKeepsItPending() {
    QFETCH(bool, waitingInTransaction);
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // A SQLite trigger refuses every insert into the history table with a known text.
    rw.server().exec(RightsWindow::kDatabase,
                     QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON QMADCHANGEHISTORY "
                                    "BEGIN SELECT RAISE(ABORT, 'history refused by test'); END"));
    // A first Save leaves a transaction open, so the grant then waits in it rather than only in
    // the data set.
    if (waitingInTransaction)
        rw.save();
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    const QStringList messages = rw.answering([&] { rw.save(); });
    QCOMPARE(messages.size(), 1);
    // The one message starts with the write failure's text and carries the database's own text.
    QVERIFY2(messages.first().startsWith(failureText(kWriteFailed)), qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(QStringLiteral("history refused by test")),
             qPrintable(messages.first()));
    // In the first case the grant waits as one piece of pending work; in the second the data set
    // is still in Insert state.
    if (waitingInTransaction)
        QCOMPARE(w.DBGetUserADO->pendingWork().size(), 1);
    else
        QCOMPARE(w.QQUILLMORADACCESS->state(), qmad::db::DataSetState::Insert);
    QCOMPARE(rw.rightsRows().size(), 0);
    QCOMPARE(historyCount(rw), 0);

    // The open transaction holds the file's write lock: the trigger goes through it.
    qmad::db::DbQuery drop(w.DBGetUserADO);
    drop.setSql({QStringLiteral("DROP TRIGGER refuse")});
    drop.execSQL();
    // Once the trigger is gone, the same Save writes the grant and its history row.
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    QCOMPARE(rw.rightsRows().size(), 1);
    QCOMPARE(changes(rw).size(), 1);
    QVERIFY(chainIntact(*w.DBGetUserADO, 1));
}

// What a Save of a grant and a switch sends: the grant's insert and its own read-back (no
// other read of the row), the switch read before and after its update, and at the commit
// the lock, the batch's savepoint, the session and head, one insert of both history rows
// and one read-back of them.
void ChangeHistoryTest::statementsOfASavedGrantAndSwitch() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.save();  // from here on the changes wait in a transaction
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    RightsWindow::press(w.DBCheckBox3);
    // Only the statements sent from here on are recorded, so the earlier Save's statements do not
    // count.
    qmad::testsupport::StatementRecorder recorder(w.DBGetUserADO);
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    const QStringList sent = recorder.statements();
    QVERIFY(sent.size() >= 10);
    QVERIFY2(sent[0].startsWith(QStringLiteral("INSERT INTO [QUILLMORADACCESS]")),
             qPrintable(sent[0]));
    QCOMPARE(sent[1],
             QStringLiteral("SELECT * FROM [QUILLMORADACCESS] WHERE [ADUSERORGROUPNAME] = ?"));
    QVERIFY(
        !sent.contains(QStringLiteral("SELECT * FROM QUILLMORADACCESS\r\n"
                                      "WHERE ADUSERORGROUPNAME = :key0\r\n")));
    const QString switchRead = QStringLiteral(
        "SELECT * FROM FIELDCOUNTERS\r\nWHERE TABLENAME = :key0 AND FIELDNAME = :key1\r\n");
    qsizetype update = 0;
    // Finds the FIELDCOUNTERS update; the statements before it are the grant's.
    while (update < sent.size() &&
           !sent[update].startsWith(QStringLiteral("UPDATE [FIELDCOUNTERS]")))
        ++update;
    QVERIFY(update > 2);
    QCOMPARE(sent[update - 1], switchRead);
    QCOMPARE(sent[update + 1], switchRead);
    // Exactly six statements follow the update: its read-back, the lock, the savepoint, the
    // session and head, one batch insert and the read-back of the history.
    QCOMPARE(sent.size(), update + 7);
    // sp_getapplock makes history writers take turns within the transaction and waits up to 15 s.
    // A negative result raises an error, which fails the Save.
    QCOMPARE(sent[update + 2],
             QStringLiteral("DECLARE @result int\r\n"
                            "EXEC @result = sp_getapplock @Resource = 'QMADCHANGEHISTORY', "
                            "@LockMode = 'Exclusive', @LockOwner = 'Transaction', "
                            "@LockTimeout = 15000\r\n"
                            "IF @result < 0 RAISERROR('The change history is locked by another "
                            "session.', 16, 1)\r\n"));
    QCOMPARE(sent[update + 3], QStringLiteral("SAVE TRANSACTION QMADHISTORYBATCH\r\n"));
    // The LEFT JOIN from a one-row select returns the login and time even when the history is
    // empty, with HISTORYID and ROWHASH then null.
    QCOMPARE(sent[update + 4],
             QStringLiteral("SELECT SUSER_SNAME() AS LOGINNAME, SYSUTCDATETIME() AS NOWUTC, "
                            "h.HISTORYID, h.ROWHASH\r\n"
                            "FROM (SELECT 1 AS ONEROW) AS s LEFT JOIN QMADCHANGEHISTORY AS h\r\n"
                            "ON h.HISTORYID = (SELECT MAX(HISTORYID) FROM QMADCHANGEHISTORY)\r\n"));
    // Both history rows go in one multi-row insert, their parameters numbered by row.
    QCOMPARE(sent[update + 5],
             QStringLiteral(
                 "INSERT INTO QMADCHANGEHISTORY (HISTORYID, CHANGEDAT, DOMAINACCOUNT, SQLLOGIN, "
                 "WORKSTATION, PROGRAMVERSION, TABLENAME, ROWKEY, CHANGEACTION, BEFOREVALUES, "
                 "AFTERVALUES, PREVHASH, ROWHASH)\r\n"
                 "VALUES (:HISTORYID0, :CHANGEDAT0, :DOMAINACCOUNT0, :SQLLOGIN0, :WORKSTATION0, "
                 ":PROGRAMVERSION0, :TABLENAME0, :ROWKEY0, :CHANGEACTION0, :BEFOREVALUES0, "
                 ":AFTERVALUES0, :PREVHASH0, :ROWHASH0)\r\n"
                 "     , (:HISTORYID1, :CHANGEDAT1, :DOMAINACCOUNT1, :SQLLOGIN1, :WORKSTATION1, "
                 ":PROGRAMVERSION1, :TABLENAME1, :ROWKEY1, :CHANGEACTION1, :BEFOREVALUES1, "
                 ":AFTERVALUES1, :PREVHASH1, :ROWHASH1)\r\n"));
    QCOMPARE(sent[update + 6], QStringLiteral("SELECT * FROM QMADCHANGEHISTORY\r\n"
                                              "WHERE HISTORYID BETWEEN :first AND :last\r\n"
                                              "ORDER BY HISTORYID\r\n"));
    QCOMPARE(changes(rw).size(), 2);
    QVERIFY(chainIntact(*w.DBGetUserADO, 2));
}

namespace {

// Opens the product database after its history table's name was taken by a view, so that
// the table cannot be made; answers the messages the opening showed.
QStringList openWithBlockedHistory(RightsWindow& rw) {
    // A view that takes the table's name keeps the upgrade from creating the history table.
    rw.server().exec(RightsWindow::kDatabase,
                     QStringLiteral("CREATE VIEW QMADCHANGEHISTORY AS SELECT 1 AS HISTORYID"));
    TfrmQMADUserMain& w = rw.start();
    // The messages collected while the database is opened through its stages are the answer.
    const QStringList messages = qmad::testsupport::OpenDatabaseThroughStages(
        w, rw.server().folder(), RightsWindow::kDatabase);
    w.Edit3->setText(RightsWindow::kDomain);
    w.Panel4->hide();
    rw.showEntries(kEntries);
    return messages;
}

// The opening text both failure cases share; each case continues differently after it.
const QString kOpenFailure =
    QStringLiteral("Det gick inte att skapa tabellen QMADCHANGEHISTORY för ändringshistoriken! ");

}  // namespace

void ChangeHistoryTest::missingTableRefusesChanges() {
    RightsWindow rw;
    const QStringList opened = openWithBlockedHistory(rw);
    QCOMPARE(opened.size(), 1);
    QVERIFY2(
        opened.first().startsWith(kOpenFailure + QStringLiteral("Inga ändringar kan sparas förrän "
                                                                "tabellen finns.\n\n")),
        qPrintable(opened.first()));
    TfrmQMADUserMain& w = rw.w();
    // The database opens for reading even though the history table is missing.
    QVERIFY(!w.Panel2->isCovering());  // the database is open for reading

    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    const QStringList refused = rw.answering([&] { rw.save(); });
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().contains(ChangeHistory::refusalText()), qPrintable(refused.first()));
    QCOMPARE(rw.rightsRows().size(), 0);
    // The refused grant stays in the data set, still in Insert state.
    QCOMPARE(w.QQUILLMORADACCESS->state(), qmad::db::DataSetState::Insert);
}

void ChangeHistoryTest::notRequiredWritesWithoutHistoryAndSaysSo() {
    RightsWindow rw;
    // Setting Required to "no" in the ini file makes a missing table mean writing without history.
    WriteIniString(QStringLiteral("Audit"), QStringLiteral("Required"), QStringLiteral("no"));
    const QStringList opened = openWithBlockedHistory(rw);
    QCOMPARE(opened.size(), 1);
    QVERIFY2(opened.first().startsWith(kOpenFailure +
                                       QStringLiteral("Ändringar sparas men registreras inte i "
                                                      "ändringshistoriken.\n\n")),
             qPrintable(opened.first()));
    TfrmQMADUserMain& w = rw.w();
    auto* status = w.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    QVERIFY(status);
    QCOMPARE(status->currentMessage(),
             QStringLiteral("Ändringar registreras inte i ändringshistoriken."));

    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    // The Save succeeds with no message and writes the rights row.
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    QCOMPARE(rw.rightsRows().size(), 1);
}

// QTEST_MAIN provides main, which creates the application object and runs each private slot as a
// test.
QTEST_MAIN(ChangeHistoryTest)
#include "tst_changehistory.moc"
