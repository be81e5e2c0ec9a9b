#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "ConnectionString.h"
#include "PendingWork.h"

namespace qmad::db {

class Engine;
class DbQuery;
class RowChangeHook;

// The program's one database connection. The connection string is ADO style
// ("Provider=...;Password=...;User ID=...;Initial Catalog=...;Data Source=...").
// Data Source decides the engine: an absolute path of an existing local folder selects
// the embedded SQLite engine (each database is NAME.db in that folder); anything else is
// an SQL Server reached through ODBC. Every failure throws DbError with the engine's text.
class DbConnection : public QObject {
    Q_OBJECT
public:
    explicit DbConnection(QObject* parent = nullptr);
    ~DbConnection() override;

    void setProvider(const QString& provider);
    QString provider() const;
    void setLoginPrompt(bool prompt);  // kept for the record; the tool never prompts
    bool loginPrompt() const;
    void setConnectionString(const QString& connectionString);
    QString connectionString() const;
    // How the next open protects a session with an SQL Server (encryption required by
    // default); the embedded engine ignores it.
    void setServerSecurity(const SqlServerSecurity& security);
    SqlServerSecurity serverSecurity() const;

    void open();
    void close();  // drops an open transaction with the connection; never throws
    bool isOpen() const;

    // One transaction at a time; beginTrans while one is open throws. After every failed
    // statement, commit or roll back the connection asks the engine whether the transaction
    // is still open (the engine ends it on its own in some failures: a commit on a full disk,
    // a deadlock victim, a dropped session); inTransaction() follows the engine's answer.
    bool inTransaction() const;
    void beginTrans();
    void commitTrans();
    // Rolling back a transaction the engine has already ended (hasLostTransaction()) does
    // nothing.
    void rollbackTrans();
    // What every save does: commits an open transaction and begins a new one.
    void commitAndBegin();

    // A savepoint in the open transaction: the work after it can be undone alone. Sent as
    // "SAVE TRANSACTION name" and "ROLLBACK TRANSACTION name"; rolling back does nothing when
    // the engine has ended the whole transaction.
    void saveTransaction(const QString& name);
    void rollbackToSavepoint(const QString& name);

    // The work waiting in the open transaction, in the order it was done: kept until the
    // transaction is committed or rolled back. Work done while no transaction is open is
    // final at once and not kept.
    void recordPending(const PendingWork& work);
    QList<PendingWork> pendingWork() const;
    // True once the engine has ended the transaction after a failure; the work that waited
    // in it is lost. takeLostWork() hands that work over and clears the mark.
    bool hasLostTransaction() const;
    QList<PendingWork> takeLostWork();

    // Opens the connection on an engine made by the caller: a stand-in for a server that
    // cannot run here.
    void openOnEngine(std::unique_ptr<Engine> engine);
    // Tells transactions apart: changes at every beginTrans, so whatever was learnt inside
    // one transaction (a lock held, a value read under it) is known to end with it.
    quint64 transactionSerial() const { return transactionSerial_; }

    // Used by DbQuery: the engine behind an open connection (null when closed).
    Engine* engine() const;
    // True when the open connection runs on the embedded engine (a local server folder).
    bool isEmbedded() const;

    // The hook every row written through a data set of this connection passes (none by
    // default). The connection does not own it; clear it before the hook goes.
    void setRowChangeHook(RowChangeHook* hook) { rowChangeHook_ = hook; }
    RowChangeHook* rowChangeHook() const { return rowChangeHook_; }

signals:
    // Raised before and after every command the connection runs, with the command text
    // exactly as it is sent (T-SQL lines joined by CR LF). executeComplete also follows
    // a failed command.
    void willExecute(const QString& commandText);
    void executeComplete(const QString& commandText);

private:
    friend class DbQuery;
    void notifyWillExecute(const QString& text);
    void notifyExecuteComplete(const QString& text);
    enum class AfterFailure { CheckTransaction, KeepTransaction };
    // Runs `work` on the engine as the command `text`, between willExecute and
    // executeComplete (sent after a failure too, before the failure goes on). A failure makes
    // the connection ask whether the engine still holds the transaction, unless `after`
    // says not to: the question itself, and a read whose failure leaves the write before it
    // standing.
    void runNotified(const QString& text, const std::function<void(Engine&)>& work,
                     AfterFailure after = AfterFailure::CheckTransaction);
    void attach(DbQuery* query);
    void detach(DbQuery* query);
    // After a failure: asks the engine and marks the transaction lost when it is gone.
    void checkTransaction();
    bool engineHoldsTransaction();
    void runCommand(const QString& text);

    QString provider_;
    QString connectionString_;
    SqlServerSecurity serverSecurity_;
    bool loginPrompt_ = false;
    bool inTransaction_ = false;
    bool transactionLost_ = false;
    QList<PendingWork> pending_;
    QList<PendingWork> lost_;
    quint64 transactionSerial_ = 0;
    std::unique_ptr<Engine> engine_;
    QList<DbQuery*> queries_;  // closed with the connection
    RowChangeHook* rowChangeHook_ = nullptr;
};

}  // namespace qmad::db
