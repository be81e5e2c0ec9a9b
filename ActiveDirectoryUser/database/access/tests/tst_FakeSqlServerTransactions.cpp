// What the connection asks an SQL Server after a failure, against a fake server engine (no
// real SQL Server runs here): the statement texts it sends ("SELECT @@TRANCOUNT", the
// savepoints) and what it does when the server answers that the transaction is gone.
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "Engine.h"
#include "StatementRecorder.h"

#include <QTest>
#include <memory>

using namespace qmad::db;
using qmad::testsupport::StatementRecorder;

namespace {

// The fake server: answers @@TRANCOUNT with what the test set, fails the statements and the
// commit it is told to fail, and keeps every text it received.
class FakeSqlServerEngine : public Engine {
public:
    QStringList received;
    QString failingStatement;  // an execute whose text contains this fails
    bool failCommit = false;
    bool failCountQuestion = false;
    int tranCount = 0;  // the server's answer to "SELECT @@TRANCOUNT"

    ResultSet select(const QString& tsql, const QVariantList&) override {
        received << tsql;
        ResultSet result;
        if (tsql == QLatin1String("SELECT @@TRANCOUNT")) {
            if (failCountQuestion)
                throw DbError(QStringLiteral("[FreeTDS][SQL Server]Communication link failure"));
            result.names << QString();
            result.rows << QVector<QVariant>{tranCount};
        }
        return result;
    }
    int execute(const QString& tsql, const QVariantList&) override {
        received << tsql;
        if (!failingStatement.isEmpty() && tsql.contains(failingStatement))
            throw DbError(
                QStringLiteral("[FreeTDS][SQL Server]Transaction (Process ID 53) was "
                               "deadlocked on lock resources with another process and "
                               "has been chosen as the deadlock victim. Rerun the "
                               "transaction."));
        return 1;
    }
    QVariant insertRow(const QString&, const QString& text, const QVariantList&) override {
        received << text;
        return {};
    }
    QStringList primaryKey(const QString&) override { return {}; }
    void beginTransaction() override { ++begun; }
    void commitTransaction() override {
        if (failCommit)
            throw DbError(
                QStringLiteral("[FreeTDS][SQL Server]The transaction log for database "
                               "'QUILLMOR' is full due to 'LOG_BACKUP'."));
    }
    void rollbackTransaction() override { ++rolledBack; }
    bool isEmbedded() const override { return false; }

    int begun = 0;
    int rolledBack = 0;
};

// Opens `connection` on a new fake server and begins a transaction; the server stays owned by
// the connection.
FakeSqlServerEngine& openInTransaction(DbConnection& connection) {
    auto owned = std::make_unique<FakeSqlServerEngine>();
    FakeSqlServerEngine& server = *owned;
    connection.openOnEngine(std::move(owned));
    connection.beginTrans();
    return server;
}

}  // namespace

class TstFakeSqlServerTransactions : public QObject {
    Q_OBJECT
private slots:
    void fakeSqlServerAskedAfterFailure_data();
    void fakeSqlServerAskedAfterFailure();
    void fakeSqlServerSavepointTexts_data();
    void fakeSqlServerSavepointTexts();
    void fakeSqlServerNotAskedWhenNothingFails();
};

void TstFakeSqlServerTransactions::fakeSqlServerAskedAfterFailure_data() {
    QTest::addColumn<QString>("failure");  // "commit", "statement"
    QTest::addColumn<int>("tranCount");    // the server's answer; -1: the question fails too
    QTest::addColumn<bool>("lost");

    QTest::newRow("commit fails, server ended the transaction") << "commit" << 0 << true;
    QTest::newRow("commit fails, transaction still open") << "commit" << 1 << false;
    QTest::newRow("deadlock victim") << "statement" << 0 << true;
    QTest::newRow("statement refused, transaction open") << "statement" << 1 << false;
    QTest::newRow("session dropped, no answer") << "statement" << -1 << true;
}

// After the failure the connection asks "SELECT @@TRANCOUNT"; an answer of 0 (or none) marks
// the transaction lost with the work that waited in it, and the next transaction begins.
void TstFakeSqlServerTransactions::fakeSqlServerAskedAfterFailure() {
    QFETCH(QString, failure);
    QFETCH(int, tranCount);
    QFETCH(bool, lost);

    DbConnection connection;
    FakeSqlServerEngine& server = openInTransaction(connection);
    DbQuery revoke(&connection, QStringLiteral("QREVOKE"));
    revoke.setSql({QStringLiteral("DELETE FROM QUILLMORADACCESS"),
                   QStringLiteral("WHERE ADUSERORGROUPNAME = 'CLINIC\\anna'")});
    revoke.execSQL();
    connection.recordPending({QStringLiteral("CLINIC\\anna (Morvik): borttagen rättighet"), {}});

    server.tranCount = std::max(tranCount, 0);
    server.failCountQuestion = tranCount < 0;
    server.received.clear();
    StatementRecorder recorder(&connection);
    if (failure == QLatin1String("commit")) {
        server.failCommit = true;
        QVERIFY_THROWS_EXCEPTION(DbError, connection.commitTrans());
    } else {
        server.failingStatement = QStringLiteral("UPDATE");
        DbQuery update(&connection, QStringLiteral("QUPDATE"));
        update.setSql({QStringLiteral("UPDATE FIELDCOUNTERS SET COUNTER = 1")});
        QVERIFY_THROWS_EXCEPTION(DbError, update.execSQL());
    }
    const QStringList asked =
        failure == QLatin1String("commit")
            ? QStringList{"SELECT @@TRANCOUNT"}
            : QStringList{"UPDATE FIELDCOUNTERS SET COUNTER = 1\r\n", "SELECT @@TRANCOUNT"};
    QCOMPARE(server.received, asked);
    QCOMPARE(recorder.statements(), asked);

    QCOMPARE(connection.hasLostTransaction(), lost);
    QCOMPARE(connection.inTransaction(), !lost);
    if (lost) {
        QCOMPARE(connection.pendingWork().size(), 0);
        const QList<PendingWork> gone = connection.takeLostWork();
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone.first().what, QStringLiteral("CLINIC\\anna (Morvik): borttagen rättighet"));
        QVERIFY(!connection.hasLostTransaction());
        // The driver's own transaction mode is ended, and a new transaction begins.
        QCOMPARE(server.rolledBack, 1);
        server.failCommit = false;
        connection.beginTrans();
        QCOMPARE(server.begun, 2);
        QVERIFY(connection.inTransaction());
    } else {
        QCOMPARE(connection.pendingWork().size(), 1);
        QCOMPARE(server.rolledBack, 0);
    }
}

void TstFakeSqlServerTransactions::fakeSqlServerSavepointTexts_data() {
    QTest::addColumn<int>("tranCount");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("transaction still open: rolled back to the savepoint")
        << 1
        << QStringList{"SAVE TRANSACTION qmad_revoke", "UPDATE T SET V = 1\r\n",
                       "SELECT @@TRANCOUNT", "ROLLBACK TRANSACTION qmad_revoke"};
    QTest::newRow("transaction gone: nothing left to roll back")
        << 0
        << QStringList{"SAVE TRANSACTION qmad_revoke", "UPDATE T SET V = 1\r\n",
                       "SELECT @@TRANCOUNT"};
}

void TstFakeSqlServerTransactions::fakeSqlServerSavepointTexts() {
    QFETCH(int, tranCount);
    QFETCH(QStringList, sent);
    DbConnection connection;
    FakeSqlServerEngine& server = openInTransaction(connection);
    StatementRecorder recorder(&connection);
    server.tranCount = tranCount;
    server.failingStatement = QStringLiteral("UPDATE");
    connection.saveTransaction(QStringLiteral("qmad_revoke"));
    DbQuery update(&connection, QStringLiteral("QUPDATE"));
    update.setSql({QStringLiteral("UPDATE T SET V = 1")});
    QVERIFY_THROWS_EXCEPTION(DbError, update.execSQL());
    connection.rollbackToSavepoint(QStringLiteral("qmad_revoke"));
    QCOMPARE(server.received, sent);
    QCOMPARE(recorder.statements(), sent);
}

// The question costs a round trip: it is asked only after a failure.
void TstFakeSqlServerTransactions::fakeSqlServerNotAskedWhenNothingFails() {
    DbConnection connection;
    FakeSqlServerEngine& server = openInTransaction(connection);
    DbQuery update(&connection, QStringLiteral("QUPDATE"));
    update.setSql({QStringLiteral("UPDATE T SET V = 1")});
    update.execSQL();
    connection.commitAndBegin();
    connection.rollbackTrans();
    QCOMPARE(server.received, QStringList{"UPDATE T SET V = 1\r\n"});
}

QTEST_GUILESS_MAIN(TstFakeSqlServerTransactions)
#include "tst_FakeSqlServerTransactions.moc"
