/*
 * Keeps one logged-in directory session per domain and runs parsed dialect statements against
 * them. open() parses the connection string, takes the domain from setDomain() or from the user
 * ID, logs in there and caches the session. execute() reuses that cached session, or logs in with
 * the stored credentials when the statement names another domain. close() drops every session and
 * wipes the credentials, and the destructor calls it. The wait hook is handed to the directory
 * module only while open() or execute() runs.
 */
#include "DsConnection.h"

#include "ADHelper.h"

#include "DsConnectionString.h"
#include "DsError.h"

namespace qmad::dsquery {

namespace {

// The domain a qualified user name names: DOMAIN\user or user@domain.
QString domainOfUser(const QString& userId) {
    // A backslash at position 0 names no domain, so "\ann" falls through to the '@' test;
    // "CORP\ann" gives "CORP".
    const qsizetype backslash = userId.indexOf(u'\\');
    if (backslash > 0)
        return userId.left(backslash);
    // The last '@' counts, so "a@b@c" gives "c"; a trailing '@' leaves nothing after it and gives
    // no domain.
    const qsizetype at = userId.lastIndexOf(u'@');
    if (at >= 0 && at + 1 < userId.size())
        return userId.mid(at + 1);
    return {};
}

// The connection's wait hook, given to the directory module for one call.
class WaitHookInstalled {
public:
    explicit WaitHookInstalled(const std::function<bool()>& hook) {
        qmad::adsi::ADsSetWaitHook(hook);
    }
    // Clearing the hook in the destructor keeps it from outliving the call, even when open() or
    // execute() leaves by an exception.
    ~WaitHookInstalled() { qmad::adsi::ADsSetWaitHook({}); }
    WaitHookInstalled(const WaitHookInstalled&) = delete;
    WaitHookInstalled& operator=(const WaitHookInstalled&) = delete;
};

// Cache key for directories_: "ab.cd." and "AB.CD" both become "AB.CD" and share one session.
QString normalised(QString domain) {
    if (domain.endsWith(u'.'))
        domain.chop(1);
    return domain.toUpper();
}

}  // namespace

DsConnection::DsConnection(QObject* parent) : QObject(parent) {}

DsConnection::~DsConnection() {
    close();
}

void DsConnection::setConnectionString(const QString& connectionString) {
    if (connected_)
        throw DsError(QStringLiteral("The connection string cannot change while connected."));
    connectionString_ = connectionString;
}

void DsConnection::setDomain(const QString& domain) {
    domain_ = domain;
}

void DsConnection::setDirectoryOptions(const qmad::adsi::DirectoryOptions& options) {
    options_ = options;
}

void DsConnection::open() {
    if (connected_)
        return;
    // A malformed string throws here, before any state changes.
    const DsConnectionSettings settings = ParseDsConnectionString(connectionString_);
    const QString domain = domain_.isEmpty() ? domainOfUser(settings.userId) : domain_;
    if (domain.trimmed().isEmpty())
        throw DsError(
            QStringLiteral("No domain to log into: name the domain, or give the user "
                           "as DOMAIN\\user or user@domain."));
    userId_ = settings.userId;
    password_ = settings.password;
    const WaitHookInstalled wait(waitHook_);
    try {
        directories_.insert(normalised(domain),
                            DsDirectory::open(domain, userId_, password_, options_));
    } catch (...) {
        close();
        throw;
    }
    // Set only after the first login succeeded.
    connected_ = true;
}

void DsConnection::close() {
    directories_.clear();
    // Overwrites the password's characters before the string is cleared.
    password_.fill(u'\0');
    password_.clear();
    userId_.clear();
    connected_ = false;
}

DsDirectory& DsConnection::directoryFor(const QString& domain) {
    const QString key = normalised(domain);
    auto found = directories_.find(key);
    if (found != directories_.end())
        return **found;
    std::shared_ptr<DsDirectory> directory =
        DsDirectory::open(domain, userId_, password_, options_);
    directories_.insert(key, directory);
    return *directory;
}

QList<DsRow> DsConnection::execute(const DsStatement& statement) {
    if (!connected_)
        throw DsError(QStringLiteral("The connection to the directory is not open."));
    // Installed here so that a new login in directoryFor and the search both wait under the hook.
    const WaitHookInstalled wait(waitHook_);
    return directoryFor(statement.domain)
        .search(LdapFilterOf(statement.conditions), statement.attributes);
}

}  // namespace qmad::dsquery
