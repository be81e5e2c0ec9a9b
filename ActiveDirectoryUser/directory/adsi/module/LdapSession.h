#pragma once

#include <ldap.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "AdsStatus.h"
#include "DirectoryEntry.h"
#include "DirectoryOptions.h"

namespace qmad::adsi::module {

// One bound connection to a domain's directory server: the login's own session. Every
// listing and every account bind of that domain runs on it, and the accounts a listing
// fetched are kept here (only the attributes the callers read) so that binding them again
// costs no round trip.
class LdapSession {
public:
    enum class Credentials { RunningAccount, Typed };

    // Connects to `uri`, binds and checks that the directory serves `domain`. Kerberos
    // (SASL GSSAPI) with the running user's ticket for RunningAccount; a simple bind over TLS
    // with DOMAIN\user or user@domain for Typed. S_OK only when both succeed.
    static HRESULT open(const QString& uri, const QString& domain, Credentials credentials,
                        const QString& userName, const QString& password,
                        const DirectoryOptions& options, std::shared_ptr<LdapSession>& session);
    ~LdapSession();
    LdapSession(const LdapSession&) = delete;
    LdapSession& operator=(const LdapSession&) = delete;

    LDAP* handle() const { return ld_; }
    const QString& uri() const { return uri_; }
    const QByteArray& baseDn() const { return baseDn_; }
    int timeoutSeconds() const { return timeoutSeconds_; }

    // The accounts fetched so far, by name (case ignored).
    EntryPtr cached(const QString& name) const;
    void remember(const EntryPtr& entry);

    // Fetches one account by its sAMAccountName (one search). S_FALSE when there is none.
    HRESULT lookUp(const QString& name, EntryPtr& entry);

    // Failure of an LDAP call as a status, with the server's text kept as the last error.
    HRESULT failure(int ldapResult, const QString& what) const;
    // The same for the TLS set-up, where libldap gives no reason for a handshake failure.
    HRESULT tlsFailure(int ldapResult, const QString& what) const;

private:
    LdapSession() = default;
    HRESULT connect(const DirectoryOptions& options);
    HRESULT bindKerberos();
    HRESULT bindSimple(const QString& userName, const QString& password, const QString& domain);
    HRESULT checkDomain(const QString& domain);
    HRESULT searchOne(const QByteArray& base, int scope, const QByteArray& filter,
                      const QList<QByteArray>& attributes, QHash<QByteArray, QByteArray>& values);

    LDAP* ld_ = nullptr;
    QString uri_;
    int timeoutSeconds_ = 15;
    QString caFile_;
    QByteArray baseDn_;
    QString dnsDomain_, netbiosDomain_;
    QHash<QString, EntryPtr> accounts_;
};

// The search of a listing: filter and attributes for the kinds asked, and the mapping of one
// search entry to the callers' view.
QByteArray accountFilter(const KindFilter& kinds);
QList<QByteArray> accountAttributes(const KindFilter& kinds);
EntryPtr entryFromMessage(LDAP* ld, LDAPMessage* message);
std::int32_t mapGroupType(std::int32_t groupType);

}  // namespace qmad::adsi::module
