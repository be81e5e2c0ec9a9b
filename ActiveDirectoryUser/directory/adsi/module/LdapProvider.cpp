#include <QElapsedTimer>
#include <QHash>

#include "AccountCache.h"
#include "DirectoryObjects.h"
#include "DnsLocator.h"
#include "LdapAccountQuery.h"
#include "LdapEntries.h"
#include "LdapPagedSearch.h"
#include "LdapSession.h"
#include "LogCategories.h"
#include "ModuleState.h"
#include "Provider.h"

namespace qmad::adsi::module {

namespace {

constexpr int kPageSize = 1000;

// A container listing as ONE paged search (1,000 entries a page). Entries are handed on as
// they arrive; a connection found lost before the first of them is made again and the search
// started over.
class PagedSearchStream : public EntryStream {
public:
    PagedSearchStream(std::shared_ptr<LdapSession> session, std::shared_ptr<AccountCache> cache,
                      const KindFilter& kinds)
        : session_(std::move(session)),
          cache_(std::move(cache)),
          kinds_(kinds),
          search_(*session_, accountFilter(kinds), accountAttributes(kinds), kPageSize,
                  QStringLiteral("listing")) {}

    HRESULT start() {
        timer_.start();
        // A connection the server dropped while the program was idle is made again first.
        HRESULT hr = session_->ensureConnected();
        if (hr == S_OK)
            hr = search_.start();
        return session_->onceMoreIfLost(hr, retried_, [this] { return search_.start(); });
    }

    HRESULT next(EntryPtr& entry) override {
        entry.reset();
        for (;;) {
            LdapMessagePtr message(nullptr, ldap_msgfree);
            HRESULT hr = search_.next(message);
            if (hr == E_DS_SERVER_DOWN && delivered_ == 0)
                hr = session_->onceMoreIfLost(hr, retried_, [this] { return search_.start(); });
            else if (hr == S_OK)
                entry = entryFromMessage(session_->handle(), message.get());
            if (hr == S_FALSE) {
                qCDebug(lcDirectory) << "listing:" << delivered_ << "objects in" << search_.pages()
                                     << "pages," << timer_.elapsed() << "ms";
                return S_FALSE;
            }
            if (hr != S_OK)
                return incomplete(hr);
            if (entry && kinds_.accepts(entry->kind)) {
                cache_->remember(entry);
                ++delivered_;
                return S_OK;
            }
            entry.reset();
        }
    }

private:
    // The text of a listing that ended early says how far it got.
    HRESULT incomplete(HRESULT hr) {
        HRESULT status = S_OK;
        QString text;
        lastError(status, text);
        if (status != hr)
            text = QString();
        qCDebug(lcDirectory) << "listing ended after" << delivered_ << "objects in"
                             << search_.pages() << "pages:" << text;
        return fail(hr, QStringLiteral("The listing ended after %1 objects: %2")
                            .arg(delivered_)
                            .arg(text.isEmpty()
                                     ? QStringLiteral("directory error 0x%1")
                                           .arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'))
                                     : text));
    }

    std::shared_ptr<LdapSession> session_;  // outlives the search on it
    std::shared_ptr<AccountCache> cache_;
    KindFilter kinds_;
    PagedSearch search_;
    qint64 delivered_ = 0;
    bool retried_ = false;
    QElapsedTimer timer_;
};

class EmptyStream : public EntryStream {
public:
    HRESULT next(EntryPtr& entry) override {
        entry.reset();
        return S_FALSE;
    }
};

// A domain's login: its session and the accounts its listings fetched.
struct DomainLogin {
    std::shared_ptr<LdapSession> session;
    std::shared_ptr<AccountCache> accounts = std::make_shared<AccountCache>();
};

class LdapSource : public ContainerSource {
public:
    explicit LdapSource(const DomainLogin& login) : login_(login) {}
    HRESULT openStream(const KindFilter& filter, std::unique_ptr<EntryStream>& stream) override {
        if (filter.none()) {
            stream = std::make_unique<EmptyStream>();
            return S_OK;
        }
        auto search = std::make_unique<PagedSearchStream>(login_.session, login_.accounts, filter);
        const HRESULT hr = search->start();
        if (Failed(hr))
            return hr;
        stream = std::move(search);
        return S_OK;
    }

private:
    DomainLogin login_;
};

class LdapProvider : public Provider {
public:
    HRESULT getObject(const AdsPath& path, const QUuid& iid,
                      std::shared_ptr<void>& object) override {
        if (path.isContainer()) {
            // A login with the running account: a new Kerberos session for the domain. The
            // session of an earlier login ends with the attempt, whatever its outcome.
            endSession(path.domain);
            DomainLogin login;
            const HRESULT hr =
                openSession(path.domain, LdapSession::Credentials::RunningAccount, {}, {}, login);
            if (hr != S_OK)
                return hr;
            return container(path.domain, login, iid, object);
        }
        // An account: on the domain's own session (the login's, whatever its credentials),
        // served from what a listing of that login fetched when it can be.
        DomainLogin login;
        const HRESULT opened = currentLogin(path.domain, login);
        if (opened != S_OK)
            return opened;
        EntryPtr entry = login.accounts->find(path.name);
        if (!entry) {
            const HRESULT hr = login.session->lookUp(path.name, entry);
            if (Failed(hr))
                return hr;
            if (!entry)
                return fail(E_ADS_UNKNOWN_OBJECT,
                            QStringLiteral("There is no account %1 in the domain %2.")
                                .arg(path.name, path.domain));
            login.accounts->remember(entry);
        }
        return queryObject(makeEntryObject(path.domain, entry), iid, object);
    }

    HRESULT openObject(const AdsPath& path, const QString& userName, const QString& password,
                       std::uint32_t, const QUuid& iid, std::shared_ptr<void>& object) override {
        endSession(path.domain);
        DomainLogin login;
        const HRESULT hr =
            openSession(path.domain, LdapSession::Credentials::Typed, userName, password, login);
        if (hr != S_OK)
            return hr;
        if (!path.isContainer()) {
            AdsPath account = path;
            return getObject(account, iid, object);
        }
        return container(path.domain, login, iid, object);
    }

    ~LdapProvider() override {
        for (const DomainLogin& login : std::as_const(logins_))
            login.session->forgetCredentials();
    }

    HRESULT queryAccounts(const AccountQuery& query, AccountQueryResult& result) override {
        DomainLogin login;
        const HRESULT hr = currentLogin(query.domain, login);
        if (hr != S_OK)
            return hr;
        return ldapQueryAccounts(*login.session, query, result);
    }

private:
    static QString key(const QString& domain) { return domain.toUpper(); }

    // Typed credentials live only as long as their login: overwritten at the next one. The
    // accounts it fetched go with it.
    void endSession(const QString& domain) {
        const DomainLogin old = logins_.take(key(domain));
        if (old.session)
            old.session->forgetCredentials();
    }

    HRESULT openSession(const QString& domain, LdapSession::Credentials credentials,
                        const QString& userName, const QString& password, DomainLogin& login) {
        const DirectoryOptions current = options();
        QString uri;
        HRESULT hr = locateDomainServer(domain, current, uri);
        if (hr != S_OK)
            return hr;
        login = DomainLogin();
        hr =
            LdapSession::open(uri, domain, credentials, userName, password, current, login.session);
        if (hr != S_OK)
            return hr;
        // The latest login of a domain is the session its accounts are bound on.
        logins_.insert(key(domain), login);
        return S_OK;
    }

    // The domain's latest login (whatever its credentials); without one, a login with the
    // running account.
    HRESULT currentLogin(const QString& domain, DomainLogin& login) {
        login = logins_.value(key(domain));
        if (login.session)
            return S_OK;
        return openSession(domain, LdapSession::Credentials::RunningAccount, {}, {}, login);
    }

    HRESULT container(const QString& domain, const DomainLogin& login, const QUuid& iid,
                      std::shared_ptr<void>& object) {
        return queryObject(makeContainerObject(domain, std::make_shared<LdapSource>(login)), iid,
                           object);
    }

    QHash<QString, DomainLogin> logins_;
};

}  // namespace

Provider& ldapProvider() {
    static LdapProvider provider;
    return provider;
}

}  // namespace qmad::adsi::module
