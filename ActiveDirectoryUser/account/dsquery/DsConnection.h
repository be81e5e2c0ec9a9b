#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "DirectoryOptions.h"
#include "DsDialect.h"
#include "DsDirectory.h"

namespace qmad::dsquery {

// The directory query provider's connection, as the tool's windows use it: set the
// connection string (see DsConnectionString.h), connect, run dialect queries. Connecting
// logs into the directory of domain() with the connection string's user and password, so a
// wrong password fails here with the server's text. A query whose path names another domain
// logs into that domain with the same credentials when it first runs.
class DsConnection : public QObject {
    Q_OBJECT
public:
    explicit DsConnection(QObject* parent = nullptr);
    ~DsConnection() override;

    void setConnectionString(const QString& connectionString);  // needs a closed connection
    // The domain to log into when connecting. Empty: the domain of a qualified user ID
    // (DOMAIN\user or user@domain).
    void setDomain(const QString& domain);
    QString domain() const { return domain_; }
    // Where the domains' servers are and which CA signs their certificates.
    void setDirectoryOptions(const qmad::adsi::DirectoryOptions& options);
    void setLoginPrompt(bool prompt) { loginPrompt_ = prompt; }  // the provider never prompts
    // While connecting and searching, `hook` is asked at least every 100 ms as the server is
    // waited for; once it returns false the call gives up with a DsError at once. Empty: only
    // the directory time-out bounds the waits.
    void setWaitHook(std::function<bool()> hook) { waitHook_ = std::move(hook); }
    bool loginPrompt() const { return loginPrompt_; }

    void open();   // throws DsError
    void close();  // never throws
    bool connected() const { return connected_; }

    // Runs one query of the dialect: its rows, each with the select list's attributes.
    // Throws DsError.
    QList<DsRow> execute(const DsStatement& statement);

private:
    DsDirectory& directoryFor(const QString& domain);

    QString connectionString_;
    QString domain_;
    qmad::adsi::DirectoryOptions options_;
    std::function<bool()> waitHook_;
    bool loginPrompt_ = false;
    bool connected_ = false;
    QString userId_;
    QString password_;
    QHash<QString, std::shared_ptr<DsDirectory>> directories_;  // by upper-case domain
};

}  // namespace qmad::dsquery
