/*
 * Opens an LDAP-backed IDirectorySearch for a domain: it locates the domain's server and binds a
 * session with the typed credentials. Each search is a paged search whose rows hold the values of
 * each asked attribute, in the asked order. Every search runs inside the session's
 * runOnceMoreIfLost step.
 */
#include "DirectorySearchObject.h"

#include "DnsLocator.h"
#include "LdapSession.h"

namespace qmad::adsi::module {

namespace {

// The values of the asked attributes of one entry, in the asked order.
SearchRow rowOf(LDAP* ld, LDAPMessage* entry, const QList<QByteArray>& names) {
    // Each asked name gets one QStringList. An attribute the entry lacks gives an empty list, so
    // column positions always line up with `attributes`.
    SearchRow row;
    for (const QByteArray& name : names) {
        QStringList values;
        if (berval** v = ldap_get_values_len(ld, entry, name.constData())) {
            for (int i = 0; v[i]; ++i)
                values << QString::fromUtf8(v[i]->bv_val, static_cast<qsizetype>(v[i]->bv_len));
            ldap_value_free_len(v);
        }
        row << values;
    }
    return row;
}

class LdapDirectorySearch : public IDirectorySearch {
public:
    explicit LdapDirectorySearch(std::shared_ptr<LdapSession> session)
        : session_(std::move(session)) {}

    // A controller closes connections left idle (15 minutes on Windows) and may restart.
    HRESULT Search(const QByteArray& filter, const QStringList& attributes, int pageSize,
                   QList<SearchRow>& rows) override {
        QList<QByteArray> names;
        for (const QString& a : attributes)
            names << a.toLatin1();
        // The step may run more than once, so `rows` is cleared inside it; otherwise a second run
        // would append to the rows of the first.
        return session_->runOnceMoreIfLost([&] {
            rows.clear();
            return session_->pagedSearch(
                filter, names, pageSize,
                [&](LDAP* ld, LDAPMessage* entry) { rows << rowOf(ld, entry, names); },
                /*partialOnSizeLimit=*/true);
        });
    }

private:
    std::shared_ptr<LdapSession> session_;
};

}  // namespace

HRESULT openDirectorySearch(const QString& domain, const QString& userName, const QString& password,
                            const DirectoryOptions& options,
                            std::shared_ptr<IDirectorySearch>& search) {
    search.reset();
    QString uri;
    HRESULT hr = locateDomainServer(domain, options, uri);
    // Any status other than S_OK, including another success code, ends here without a session.
    if (hr != S_OK)
        return hr;
    std::shared_ptr<LdapSession> session;
    hr = LdapSession::open(uri, domain, LdapSession::Credentials::Typed, userName, password,
                           options, session);
    if (hr != S_OK)
        return hr;
    search = std::make_shared<LdapDirectorySearch>(std::move(session));
    return S_OK;
}

}  // namespace qmad::adsi::module
