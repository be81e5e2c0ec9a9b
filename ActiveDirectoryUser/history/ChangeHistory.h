#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "RowChangeHook.h"

namespace qmad::db {
class DbConnection;
class DbQuery;
}  // namespace qmad::db

namespace qmad::history {

struct RecordedTable;

// Records every change of a recorded row (RecordedTables.h) in the history table, in the
// same transaction and under the same savepoint as the change itself: one history row per
// changed database row, with the values the database held before and holds after, who made
// it and when, chained by SHA-256 to the row before. Appends are serialised by a lock held
// to the end of the transaction, so two tools never fork the chain.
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
                  const std::function<void()>& write) override;

    // What a refused change says.
    static QString refusalText();

private:
    explicit ChangeHistory(db::DbConnection& connection);
    void recordChange(const RecordedTable& rule, const db::RowWrite& row,
                      const QVector<QVariant>& before, const QVector<QVariant>& after);
    QVector<QVariant> readRow(const RecordedTable& rule, const QStringList& names,
                              const QVector<QVariant>& image, QStringList& readNames);
    void run(const QStringList& lines);
    void takeLockOnce(db::DbConnection& connection);
    void readSessionAndHead();

    // What the transaction holding the history lock has learnt: the session's login, the
    // time it took the lock and the chain's head, which only this transaction can move
    // while it holds the lock. Forgotten on any failure; a new transaction never sees it.
    struct LockedTransaction {
        bool held = false;
        quint64 serial = 0;
        bool headRead = false;
        QVariant login;
        QString now;
        QVariant headId;
        QString headHash;
    };

    db::DbConnection& connection_;
    db::DbQuery* query_;
    State state_ = State::Unknown;
    std::function<QString()> account_;
    LockedTransaction locked_;
};

}  // namespace qmad::history
