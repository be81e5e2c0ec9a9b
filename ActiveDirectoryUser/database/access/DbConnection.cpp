#include "DbConnection.h"

#include <QDir>
#include <QElapsedTimer>

#include "ConnectionString.h"
#include "DbError.h"
#include "DbQuery.h"
#include "EmbeddedEngine.h"
#include "LogCategories.h"
#include "OdbcEngine.h"

namespace qmad::db {

DbConnection::DbConnection(QObject* parent) : QObject(parent) {}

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
    engine_->beginTransaction();
    inTransaction_ = true;
}

void DbConnection::commitTrans() {
    if (!engine_) {
        throw DbError(QStringLiteral("The connection is closed."));
    }
    if (!inTransaction_) {
        throw DbError(QStringLiteral("No transaction is open."));
    }
    engine_->commitTransaction();
    inTransaction_ = false;
}

void DbConnection::rollbackTrans() {
    if (!engine_) {
        throw DbError(QStringLiteral("The connection is closed."));
    }
    if (!inTransaction_) {
        throw DbError(QStringLiteral("No transaction is open."));
    }
    engine_->rollbackTransaction();
    inTransaction_ = false;
}

void DbConnection::notifyWillExecute(const QString& text) {
    emit willExecute(text);
}
void DbConnection::notifyExecuteComplete(const QString& text) {
    emit executeComplete(text);
}

void DbConnection::attach(DbQuery* query) {
    queries_.append(query);
}
void DbConnection::detach(DbQuery* query) {
    queries_.removeAll(query);
}

}  // namespace qmad::db
