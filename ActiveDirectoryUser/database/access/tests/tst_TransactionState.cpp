// The connection's transaction against real SQLite files: writes inside the open
// transaction wait for another writer's lock as writes outside one do, savepoints undo their
// own part only, and the work recorded in a transaction lives exactly as long as it.
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "OtherWriter.h"
#include "StatementRecorder.h"
#include "TestServer.h"

#include <QTest>

using namespace qmad::db;
using qmad::testsupport::OtherWriter;
using qmad::testsupport::StatementRecorder;
using qmad::testsupport::TestServer;

namespace {

const QString kDb = QStringLiteral("PROD");

// What the other program writing the same file changes while it holds the write lock.
const QString kOtherWritersChange = QStringLiteral("UPDATE T SET V = V + 1 WHERE ID = 1");

void run(DbConnection& connection, const QString& statement) {
    DbQuery query(&connection, QStringLiteral("QTEST"));
    query.setSql({statement});
    query.execSQL();
}

int countRows(DbConnection& connection, const QString& where) {
    DbQuery query(&connection, QStringLiteral("QCOUNT"));
    query.setSql({QStringLiteral("SELECT * FROM T WHERE ") + where});
    query.open();
    return query.recordCount();
}

}  // namespace

class TstTransactionState : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writeInsideTransactionWaitsForAnotherWriter_data();
    void writeInsideTransactionWaitsForAnotherWriter();
    void lockHeldBeyondTheWaitRefusesOnlyThatWrite();
    void savepointUndoesOnlyItsOwnPart();
    void savepointNamesAreRefusedUnlessPlain();
    void pendingWorkLivesAsLongAsItsTransaction();
    void failedStatementKeepsAnOpenTransaction();

private:
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<DbConnection> connection_;
};

void TstTransactionState::init() {
    server_ = std::make_unique<TestServer>();
    server_->createDatabaseFromStatements(
        kDb, {QStringLiteral("CREATE TABLE T (ID int NOT NULL PRIMARY KEY, V int NULL)"),
              QStringLiteral("INSERT INTO T (ID, V) VALUES (1, 0)"),
              QStringLiteral("INSERT INTO T (ID, V) VALUES (2, 0)")});
    connection_ = std::make_unique<DbConnection>();
    connection_->setConnectionString(server_->connectionString(kDb));
    connection_->open();
}

void TstTransactionState::writeInsideTransactionWaitsForAnotherWriter_data() {
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("otherDoneFirst");
    // The other writer still holds its lock when the tool writes: the tool waits.
    QTest::newRow("lock held for a second") << 1000 << false;
    // The other writer committed after the tool's transaction had read: the tool's snapshot
    // is older than the file, which SQLite never lets write.
    QTest::newRow("another writer committed since the transaction read") << 0 << true;
}

void TstTransactionState::writeInsideTransactionWaitsForAnotherWriter() {
    QFETCH(int, holdMs);
    QFETCH(bool, otherDoneFirst);
    DbConnection& connection = *connection_;
    connection.beginTrans();
    QCOMPARE(countRows(connection, QStringLiteral("V = 0")), 2);  // the transaction has read
    OtherWriter other(server_->databasePath(kDb), holdMs, kOtherWritersChange);
    QVERIFY(other.holdsLock());
    if (otherDoneFirst)
        other.finish();
    run(connection, QStringLiteral("UPDATE T SET V = 100 WHERE ID = 2"));
    QVERIFY(connection.inTransaction());
    connection.commitTrans();
    other.finish();
    QCOMPARE(server_->queryScalar(kDb, QStringLiteral("SELECT V FROM T WHERE ID = 1")).toInt(), 1);
    QCOMPARE(server_->queryScalar(kDb, QStringLiteral("SELECT V FROM T WHERE ID = 2")).toInt(),
             100);
}

// Past the wait the write is refused; the transaction and what it wrote before stay, and the
// same write goes through once the other writer is done.
void TstTransactionState::lockHeldBeyondTheWaitRefusesOnlyThatWrite() {
    DbConnection& connection = *connection_;
    connection.beginTrans();
    QCOMPARE(countRows(connection, QStringLiteral("ID = 2")), 1);
    {
        OtherWriter other(server_->databasePath(kDb), 7000, kOtherWritersChange);
        QVERIFY(other.holdsLock());
        try {
            run(connection, QStringLiteral("UPDATE T SET V = 100 WHERE ID = 2"));
            QFAIL("the write went through while another writer held the lock");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("locked")), qPrintable(e.text()));
        }
        QVERIFY(connection.inTransaction());
        QVERIFY(!connection.hasLostTransaction());
    }
    run(connection, QStringLiteral("UPDATE T SET V = 100 WHERE ID = 2"));
    connection.commitTrans();
    QCOMPARE(server_->queryScalar(kDb, QStringLiteral("SELECT V FROM T WHERE ID = 2")).toInt(),
             100);
}

void TstTransactionState::savepointUndoesOnlyItsOwnPart() {
    DbConnection& connection = *connection_;
    StatementRecorder recorder(&connection);
    connection.beginTrans();
    run(connection, QStringLiteral("UPDATE T SET V = 1 WHERE ID = 1"));
    connection.saveTransaction(QStringLiteral("qmad_test"));
    run(connection, QStringLiteral("UPDATE T SET V = 2 WHERE ID = 2"));
    connection.rollbackToSavepoint(QStringLiteral("qmad_test"));
    QCOMPARE(countRows(connection, QStringLiteral("ID = 1 AND V = 1")), 1);
    QCOMPARE(countRows(connection, QStringLiteral("ID = 2 AND V = 0")), 1);
    connection.commitTrans();
    QCOMPARE(server_->queryScalar(kDb, QStringLiteral("SELECT V FROM T WHERE ID = 1")).toInt(), 1);
    QCOMPARE(server_->queryScalar(kDb, QStringLiteral("SELECT V FROM T WHERE ID = 2")).toInt(), 0);
    // The texts a server gets.
    QCOMPARE(recorder.matching(QStringLiteral("TRANSACTION")),
             (QStringList{"SAVE TRANSACTION qmad_test", "ROLLBACK TRANSACTION qmad_test"}));
}

void TstTransactionState::savepointNamesAreRefusedUnlessPlain() {
    DbConnection& connection = *connection_;
    connection.beginTrans();
    StatementRecorder recorder(&connection);
    for (const QString& name : {QStringLiteral("a; DROP TABLE T"), QStringLiteral(""),
                                QStringLiteral("1abc"), QStringLiteral("x y")}) {
        QVERIFY_THROWS_EXCEPTION(DbError, connection.saveTransaction(name));
        QVERIFY_THROWS_EXCEPTION(DbError, connection.rollbackToSavepoint(name));
    }
    QCOMPARE(recorder.statements(), QStringList());
    // A savepoint needs a transaction to belong to.
    connection.rollbackTrans();
    QVERIFY_THROWS_EXCEPTION(DbError, connection.saveTransaction(QStringLiteral("qmad_x")));
}

void TstTransactionState::pendingWorkLivesAsLongAsItsTransaction() {
    DbConnection& connection = *connection_;
    connection.recordPending({QStringLiteral("final at once"), {}});
    QCOMPARE(connection.pendingWork().size(), 0);
    connection.beginTrans();
    connection.recordPending({QStringLiteral("a"), {}});
    connection.recordPending({QStringLiteral("b"), {}});
    QCOMPARE(connection.pendingWork().size(), 2);
    QCOMPARE(connection.pendingWork().at(1).what, QStringLiteral("b"));
    connection.commitAndBegin();
    QCOMPARE(connection.pendingWork().size(), 0);
    connection.recordPending({QStringLiteral("c"), {}});
    connection.rollbackTrans();
    QCOMPARE(connection.pendingWork().size(), 0);
    QVERIFY(!connection.hasLostTransaction());
}

// A refused statement (here a duplicate key) does not end SQLite's transaction: the
// connection keeps it, with its work, and commits it.
void TstTransactionState::failedStatementKeepsAnOpenTransaction() {
    DbConnection& connection = *connection_;
    connection.beginTrans();
    run(connection, QStringLiteral("UPDATE T SET V = 5 WHERE ID = 1"));
    connection.recordPending({QStringLiteral("row 1"), {}});
    QVERIFY_THROWS_EXCEPTION(
        DbError, run(connection, QStringLiteral("INSERT INTO T (ID, V) VALUES (1, 9)")));
    QVERIFY(connection.inTransaction());
    QVERIFY(!connection.hasLostTransaction());
    QCOMPARE(connection.pendingWork().size(), 1);
    connection.commitTrans();
    QCOMPARE(server_->queryScalar(kDb, QStringLiteral("SELECT V FROM T WHERE ID = 1")).toInt(), 5);
}

QTEST_GUILESS_MAIN(TstTransactionState)
#include "tst_TransactionState.moc"
