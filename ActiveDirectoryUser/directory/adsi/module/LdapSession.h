#pragma once

#include <ldap.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "AdsStatus.h"
#include "DirectoryEntry.h"
#include "DirectoryOptions.h"
#include "LdapEntries.h"
#include "LdapStatus.h"
#include "NetWait.h"

namespace qmad::adsi::module {

class KerberosTicket;

// One LDAP connection: the socket this module connected itself (so that the address is used
// for the socket only and TLS and Kerberos see the server's host name) and the libldap handle
// on it. Shared with a blocking step that may outlive its caller's wait (NetWait.h).
struct LdapConnection {
    LDAP* ld = nullptr;
    int fd = -1;
    ~LdapConnection();
    // Ends every wait on the socket at once (the blocking step then fails).
    void interrupt() const;
};

// One bound connection to a domain's directory server: the login's own session. Every
// listing and every account bind of that domain runs on it.
//
// The session outlives its connection: a connection the server dropped (idle limit, restart,
// reset) is noticed before the next operation and made again to the same servers with the
// same credentials. Typed credentials become a Kerberos ticket in a private in-memory cache
// (KerberosTicket), which serves those re-binds; the password is kept (in memory only) only
// where Kerberos could not be used and a simple bind was made. A re-bind that the server
// refuses is never tried again: the stored login is dropped and the caller is told to log in
// again, so that a password changed elsewhere cannot lock the account out.
//
// Its work is spread by job: LdapSession.cpp (the session and its connection's life),
// LdapConnect.cpp (socket and TLS), LdapBind.cpp and LdapTypedBind.cpp (the binds),
// LdapDomainCheck.cpp (which domain a server serves), LdapSearch.cpp (searches).
class LdapSession {
public:
    enum class Credentials { RunningAccount, Typed };

    // Connects to the first of `uris` (LDAP URIs separated by blanks, in the order to try
    // them) that answers, binds and checks that the directory serves `domain` (its DNS name
    // or the nETBIOSName of its partitions container). Kerberos (SASL GSSAPI) with the
    // running user's ticket for RunningAccount. For Typed: the user's own ticket asked of the
    // domain's KDC with the password, then the same Kerberos bind; only where Kerberos cannot
    // be used a simple bind inside verified TLS, and that only to a server that
    // passwordMayGoTo() allows. S_OK only when all of it succeeds.
    static HRESULT open(const QString& uris, const QString& domain, Credentials credentials,
                        const QString& userName, const QString& password,
                        const DirectoryOptions& options, std::shared_ptr<LdapSession>& session);
    ~LdapSession();
    LdapSession(const LdapSession&) = delete;
    LdapSession& operator=(const LdapSession&) = delete;

    LDAP* handle() const { return connection_ ? connection_->ld : nullptr; }
    const QString& uri() const { return uri_; }
    const QByteArray& baseDn() const { return baseDn_; }
    int timeoutSeconds() const { return timeoutSeconds_; }
    int timeoutMs() const { return timeoutSeconds_ * 1000; }
    // The names of the domain served (NetBIOS and DNS; empty ones left out).
    QStringList domainNames() const;

    // Before an operation: a dropped connection is made again (same servers, credentials).
    HRESULT ensureConnected();
    // After a failed operation: whether it failed because the connection is gone (or
    // stalled), so that it is made again before the next one.
    bool broken() const { return broken_; }
    void markBroken() { broken_ = true; }
    // Overwrites and drops the typed password and destroys the login's ticket cache (a later
    // reconnect then fails and says to log in again).
    void forgetCredentials();

    // Waits for the next result of `msgid` (LDAP_MSG_ONE) within `deadline`, asking the wait
    // hook every 100 ms. S_OK with the message; a failure (time-out, lost connection,
    // E_ABORT) abandons the request and marks the session broken.
    HRESULT waitForResult(int msgid, LDAPMessage*& message, const QString& what,
                          const Deadline& deadline);

    // An operation that found the connection lost (`failed` is E_DS_SERVER_DOWN) runs once
    // more, on a connection made again, unless `retried` says it already did; every other
    // outcome stands. Only for operations that have handed nothing on (they start over).
    HRESULT onceMoreIfLost(HRESULT failed, bool& retried, const std::function<HRESULT()>& attempt);
    // Runs `attempt`, and once more on a new connection when it finds the connection lost
    // (onceMoreIfLost). The attempt makes a dropped connection again itself before it sends
    // anything (ensureConnected), so one that sends nothing costs nothing.
    HRESULT runOnceMoreIfLost(const std::function<HRESULT()>& attempt);

    // Fetches one account by its sAMAccountName (one search, once more when the connection is
    // found lost). S_FALSE when there is none.
    HRESULT lookUp(const QString& name, EntryPtr& entry);

    // One paged subtree search (PagedSearch) on a connection made again first when it was
    // dropped; `visit` sees each entry.
    HRESULT pagedSearch(const QByteArray& filter, const QList<QByteArray>& attributes, int pageSize,
                        const std::function<void(LDAP*, LDAPMessage*)>& visit,
                        bool partialOnSizeLimit = false);

    // Failure of an LDAP call as a status, with the server's text kept as the last error.
    HRESULT failure(int ldapResult, const QString& what) const;
    // The same for a request that could not be sent: a connection found gone marks the
    // session broken.
    HRESULT requestFailure(int ldapResult, const QString& what);

private:
    LdapSession() = default;
    HRESULT establish();
    HRESULT connectTo(const QString& uri, bool& tryNext);
    HRESULT openSocket(const QString& host, int port, int& fd);
    HRESULT startTls(bool ldaps);
    HRESULT bindKerberos(const QByteArray& cacheName = {});
    HRESULT bindSimple();
    // Typed credentials: Kerberos with the user's own ticket, else a guarded simple bind.
    HRESULT bindTyped(const QString& host);
    HRESULT obtainTicket(const QString& realm);
    bool storedLoginGone() const;
    HRESULT tlsFailure(int ldapResult, const QString& what) const;
    HRESULT readRootDse(QByteArray& configuration);
    // Before any bind: a controller whose LDAP ping names another NetBIOS domain than the one
    // asked for is passed over (E_NO_SUCH_DOMAIN), so no credentials reach it.
    HRESULT confirmDomainBeforeBind();
    HRESULT checkDomain(const QByteArray& configuration);
    // One search without paging (`what` names it in messages); `first` sees its first entry
    // only. S_FALSE when it found none; a size limit is no failure.
    HRESULT searchOne(const QByteArray& base, int scope, const QByteArray& filter,
                      const QList<QByteArray>& attributes,
                      const std::function<void(LDAP*, LDAPMessage*)>& first, const QString& what);
    // The same, giving the first value of each attribute.
    HRESULT searchOne(const QByteArray& base, int scope, const QByteArray& filter,
                      const QList<QByteArray>& attributes, QHash<QByteArray, QByteArray>& values);
    HRESULT runStep(const std::function<int(LDAP*)>& step, int& rc, const QString& what);

    std::shared_ptr<LdapConnection> connection_;
    bool broken_ = false;
    QStringList uris_;
    QString uri_;  // the server in use
    QString domain_;
    Credentials credentials_ = Credentials::RunningAccount;
    QString userName_;
    QByteArray password_;  // UTF-8, only for simple binds; overwritten when dropped
    std::shared_ptr<KerberosTicket> ticket_;  // a typed login's ticket cache
    DirectoryOptions options_;
    int timeoutSeconds_ = 15;
    QString caFile_;
    QByteArray baseDn_;
    QString dnsDomain_, netbiosDomain_;
};

}  // namespace qmad::adsi::module
