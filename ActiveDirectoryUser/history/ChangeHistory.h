#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "HistoryChain.h"
#include "RecordedChange.h"
#include "RowChangeHook.h"

namespace qmad::db {
class DbConnection;
class DbQuery;
}  // namespace qmad::db

namespace qmad::history {

struct RecordedTable;

// Records every change of a recorded row (RecordedTables.h) in the history table, in the
// same transaction as the change itself: one history row per changed database row, with the
// values the database held before and holds after, who made it and when, chained by SHA-256
// to the row before.
//
// Each write reads its row just before and just after it (an insert reads its own row back,
// which is used). The history rows of a transaction are written together
// just before it commits, under a lock held to the end of the transaction, so two tools
// never fork the chain; when they cannot be written the commit fails and the transaction
// stays open with its changes, to be saved again. A rolled back savepoint takes back the
// history of the writes it undid.
//
// Lives as a child of its connection (one per connection) and is its row change hook.
class ChangeHistory : public QObject, public db::RowChangeHook {
    Q_OBJECT
public:
    enum class State {
        Unknown,      // no database opened yet
        Ready,        // the table exists: changes are recorded
        Missing,      // the table does not exist and may not be created: changes refused
        NotRecorded,  // the table does not exist; the settings allow changes without it
    };

    // The connection's history, made and hooked in on first use.
    static ChangeHistory& of(db::DbConnection& connection);
    ~ChangeHistory() override;

    State state() const { return state_; }
    void setState(State state) { state_ = state; }

    // The logged-in domain account (DOMAIN\name), asked at each change.
    void setDomainAccount(std::function<QString()> account) { account_ = std::move(account); }

    // RowChangeHook.
    void runWrite(db::DbConnection& connection, const db::RowWrite& row,
                  const std::function<db::StoredRow()>& write) override;
    void beforeCommit(db::DbConnection& connection) override;
    void savepointSet(db::DbConnection& connection, const QString& name) override;
    void savepointRolledBack(db::DbConnection& connection, const QString& name) override;

    // What a refused change says.
    static QString refusalText();

private:
    explicit ChangeHistory(db::DbConnection& connection);
    // Forgets what an earlier transaction kept.
    void followTransaction();
    QVector<QVariant> readRow(const RecordedTable& rule, const QStringList& names,
                              const QVector<QVariant>& image, QStringList& readNames);
    void readAfterValues(RecordedChange& change);
    void readUnknownAfterValues();
    void writeBatch();
    void insertRows(const QVector<HistoryRow>& rows, int from, int count);
    QVector<HistoryRow> readBack(qint64 first, qint64 last);
    void run(const QStringList& lines);
    void takeLockOnce();
    void readSessionAndHead();

    // What the transaction has kept and learnt: the changes waiting for their history rows,
    // the savepoints set since (with how many changes waited then), whether it holds the
    // history lock, and under the lock the session's login, the time and the chain's head,
    // which only this transaction can move while it holds the lock. A new transaction never
    // sees any of it.
    struct Savepoint {
        QString name;
        qsizetype waiting = 0;
    };
    struct TransactionState {
        quint64 serial = 0;
        QVector<RecordedChange> waiting;
        QVector<Savepoint> savepoints;
        bool locked = false;
        bool headRead = false;
        QVariant login;
        QString now;
        qint64 headId = 0;
        QString headHash;
    };

    db::DbConnection& connection_;
    db::DbQuery* query_;
    db::DbQuery* insert_;  // kept: a batch's parameters and parse are reused
    State state_ = State::Unknown;
    std::function<QString()> account_;
    TransactionState transaction_;
};

}  // namespace qmad::history
