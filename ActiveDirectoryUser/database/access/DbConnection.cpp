/*
 * Owns the engine of one database session, either the embedded engine in a local folder or SQL
 * Server through ODBC, which open() chooses from the connection string's Data Source. It also
 * keeps the attached DbQuery objects and a single, non-nested transaction flag. Work recorded with
 * recordPending during a transaction is dropped on commit or rollback. When a failure shows the
 * engine ended the transaction itself, checkTransaction moves that work to a lost list that
 * takeLostWork hands out once. Statements run through runNotified, which brackets them with the
 * willExecute and executeComplete signals even when they throw. An optional row change hook is
 * told of commits and savepoints.
 */
#include "DbConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <utility>

#include "ConnectionString.h"
#include "DbError.h"
#include "DbQuery.h"
#include "EmbeddedEngine.h"
#include "Engine.h"
#include "LogCategories.h"
#include "OdbcEngine.h"
#include "RowChangeHook.h"

namespace qmad::db {

namespace {
// How many transactions the server holds open for the session.
const QString kTransactionCount = QStringLiteral("SELECT @@TRANCOUNT");

// A savepoint name stands in the statement text itself: only a plain name is taken.
void checkSavepointName(const QString& name) {
    // At most 32 characters, starting with a letter or "_". Example: sp_1 passes, while 1sp or a;b
    // throws.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,31}$"));
    if (!plain.match(name).hasMatch())
        throw DbError(QStringLiteral("\"%1\" is not a valid savepoint name.").arg(name));
}
}  // namespace

DbConnection::DbConnection(QObject* parent) : QObject(parent) {}

// Closes first, then clears each attached query's connection pointer so that none of them points
// at this object after it is gone.
DbConnection::~DbConnection() {
    close();
    for (DbQuery* query : std::as_const(queries_)) {
        query->connection_ = nullptr;
    }
}

void DbConnection::setProvider(const QString& provider) {
    provider_ = provider;
}
QString DbConnection::provider() const {
    return provider_;
}
void DbConnection::setLoginPrompt(bool prompt) {
    loginPrompt_ = prompt;
}
bool DbConnection::loginPrompt() const {
    return loginPrompt_;
}
void DbConnection::setConnectionString(const QString& connectionString) {
    connectionString_ = connectionString;
}
QString DbConnection::connectionString() const {
    return connectionString_;
}
void DbConnection::setServerSecurity(const SqlServerSecurity& security) {
    serverSecurity_ = security;
}
SqlServerSecurity DbConnection::serverSecurity() const {
    return serverSecurity_;
}

// Closing first means reopening drops the old engine and any open transaction. A parse error
// throws before the try block, so it is not logged with the connection facts.
void DbConnection::open() {
    close();
    const AdoConnectionString settings = AdoConnectionString::parse(connectionString_);
    const QString dataSource = settings.dataSource();
    const ServerTarget target = serverTarget(dataSource);
    // The facts an administrator needs when a connection fails; never the password.
    const QString engineName = target.embedded
                                   ? QStringLiteral("embedded engine (SQLite)")
                                   : QStringLiteral("SQL Server through ODBC (QODBC, FreeTDS)");
    const auto facts = [&] {
        return QStringLiteral("%1, server \"%2\", database \"%3\", user \"%4\"")
            .arg(engineName, dataSource, settings.initialCatalog(), settings.userId());
    };
    QElapsedTimer timer;
    timer.start();
    try {
        if (target.embedded) {
            engine_ = std::make_unique<EmbeddedEngine>(target.folder, settings.initialCatalog());
        } else if (QDir::isAbsolutePath(dataSource.trimmed())) {
            throw DbError(
                QStringLiteral("The server folder \"%1\" does not exist.").arg(dataSource));
        } else {
            engine_ = std::make_unique<OdbcEngine>(connectionString_, serverSecurity_);
        }
    } catch (...) {
        qCDebug(lcDatabase).noquote()
            << "Connection failed after" << timer.elapsed() << "ms:" << facts();
        throw;
    }
    qCDebug(lcDatabase).noquote() << "Connected in" << timer.elapsed() << "ms:" << facts();
}

void DbConnection::openOnEngine(std::unique_ptr<Engine> engine) {
    close();
    engine_ = std::move(engine);
}

// Queries are closed before the engine goes, and an open transaction is rolled back with any error
// ignored. All transaction state is reset, including lost work that was never taken.
void DbConnection::close() {
    for (DbQuery* query : std::as_const(queries_)) {
        query->close();
    }
    if (engine_ && inTransaction_) {
        try {
            engine_->rollbackTransaction();
        } catch (const DbError&) {
            // Closing drops the transaction in any case.
        }
    }
    inTransaction_ = false;
    transactionLost_ = false;
    pending_.clear();
    lost_.clear();
    engine_.reset();
}

bool DbConnection::isOpen() const {
    return engine_ != nullptr;
}
Engine* DbConnection::engine() const {
    return engine_.get();
}
bool DbConnection::isEmbedded() const {
    return engine_ && engine_->isEmbedded();
}

bool DbConnection::inTransaction() const {
    return inTransaction_;
}

void DbConnection::beginTrans() {
    if (!engine_) {
        throw DbError(QStringLiteral("The connection is closed."));
    }
    if (inTransaction_) {
        throw DbError(
            QStringLiteral("A transaction is already open: transactions are not nested."));
    }
    // The serial advances before the engine call, so it advances even when beginning fails.
    // inTransaction_ is set only once the engine has begun.
    ++transactionSerial_;
    engine_->beginTransaction();
    inTransaction_ = true;
    pending_.clear();
}

void DbConnection::commitTrans() {
    if (!engine_) {
        throw DbError(QStringLiteral("The connection is closed."));
    }
    if (!inTransaction_) {
        throw DbError(QStringLiteral("No transaction is open."));
    }
    // The hook runs before the engine commits; if it throws, the transaction stays open and
    // pending work is kept.
    if (rowChangeHook_) {
        rowChangeHook_->beforeCommit(*this);
    }
    try {
        engine_->commitTransaction();
    } catch (const DbError&) {
        checkTransaction();
        throw;
    }
    inTransaction_ = false;
    pending_.clear();
}

void DbConnection::rollbackTrans() {
    if (!engine_) {
        throw DbError(QStringLiteral("The connection is closed."));
    }
    if (!inTransaction_) {
        // The engine has already ended it: nothing is left to take back, and what it held
        // stays reported through takeLostWork().
        if (transactionLost_) {
            // A transaction the engine already ended makes rollback a no-op, so callers can roll
            // back after any failure.
            return;
        }
        throw DbError(QStringLiteral("No transaction is open."));
    }
    try {
        engine_->rollbackTransaction();
    } catch (const DbError&) {
        checkTransaction();
        throw;
    }
    inTransaction_ = false;
    pending_.clear();
}

void DbConnection::commitAndBegin() {
    // Commits only when a transaction is open, so it also starts the first one.
    if (inTransaction_) {
        commitTrans();
    }
    beginTrans();
}

void DbConnection::runNotified(const QString& text, const std::function<void(Engine&)>& work,
                               AfterFailure after) {
    if (!engine_) {
        throw DbError(QStringLiteral("The connection is closed."));
    }
    Engine& engine = *engine_;
    notifyWillExecute(text);
    try {
        work(engine);
    } catch (...) {
        // executeComplete is emitted before checkTransaction, which may run its own notified
        // statement, so the signals stay paired.
        notifyExecuteComplete(text);
        if (after == AfterFailure::CheckTransaction) {
            checkTransaction();
        }
        throw;
    }
    notifyExecuteComplete(text);
}

void DbConnection::runCommand(const QString& text) {
    runNotified(text, [&](Engine& engine) { engine.execute(text, {}); });
}

void DbConnection::saveTransaction(const QString& name) {
    // The name is checked before the transaction, so an invalid name throws even outside one. The
    // hook is told only after the command succeeded.
    checkSavepointName(name);
    if (!inTransaction_) {
        throw DbError(QStringLiteral("A savepoint needs an open transaction."));
    }
    runCommand(QStringLiteral("SAVE TRANSACTION ") + name);
    if (rowChangeHook_) {
        rowChangeHook_->savepointSet(*this, name);
    }
}

void DbConnection::rollbackToSavepoint(const QString& name) {
    checkSavepointName(name);
    if (!inTransaction_) {
        return;  // the engine ended the whole transaction: nothing of it is left to undo
    }
    runCommand(QStringLiteral("ROLLBACK TRANSACTION ") + name);
    if (rowChangeHook_) {
        rowChangeHook_->savepointRolledBack(*this, name);
    }
}

void DbConnection::recordPending(const PendingWork& work) {
    // Outside a transaction the work is dropped, since nothing could be lost with it.
    if (inTransaction_) {
        pending_.append(work);
    }
}

QList<PendingWork> DbConnection::pendingWork() const {
    return pending_;
}

bool DbConnection::hasLostTransaction() const {
    return transactionLost_;
}

QList<PendingWork> DbConnection::takeLostWork() {
    transactionLost_ = false;
    // Clears the flag and empties the list in one step; a second call returns an empty list.
    return std::exchange(lost_, {});
}

bool DbConnection::engineHoldsTransaction() {
    // The engine's own answer is used when it has one. Only otherwise is the server asked with
    // SELECT @@TRANCOUNT, where an empty result counts as no transaction.
    if (const std::optional<bool> known = engine_->holdsTransaction()) {
        return *known;
    }
    ResultSet result;
    // KeepTransaction keeps a failing probe from calling checkTransaction again from inside
    // checkTransaction.
    runNotified(
        kTransactionCount, [&](Engine& engine) { result = engine.select(kTransactionCount, {}); },
        AfterFailure::KeepTransaction);
    return !result.rows.isEmpty() && !result.rows.first().isEmpty() &&
           result.rows.first().first().toInt() > 0;
}

void DbConnection::checkTransaction() {
    if (!engine_ || !inTransaction_) {
        return;
    }
    bool open = false;
    try {
        open = engineHoldsTransaction();
    } catch (const DbError& e) {
        // A session that cannot answer has lost its transaction too.
        qCDebug(lcDatabase).noquote() << "Transaction state unknown after a failure:" << e.text();
    }
    if (open) {
        return;
    }
    qCDebug(lcDatabase) << "The engine ended the transaction;" << pending_.size()
                        << "pending changes lost";
    inTransaction_ = false;
    transactionLost_ = true;
    // Appended, not replaced, so losses add up until takeLostWork collects them.
    lost_ += std::exchange(pending_, {});
    try {
        // Brings the engine's own transaction mode back to none.
        engine_->rollbackTransaction();
    } catch (const DbError&) {
    }
}

void DbConnection::notifyWillExecute(const QString& text) {
    emit willExecute(text);
}
void DbConnection::notifyExecuteComplete(const QString& text) {
    emit executeComplete(text);
}

void DbConnection::attach(DbQuery* query) {
    // A query attached twice appears twice, and detach removes every copy.
    queries_.append(query);
}
void DbConnection::detach(DbQuery* query) {
    queries_.removeAll(query);
}

}  // namespace qmad::db
