#include <QElapsedTimer>
#include <QHash>

#include "DirectoryObjects.h"
#include "DnsLocator.h"
#include "LdapSession.h"
#include "LogCategories.h"
#include "ModuleState.h"
#include "Provider.h"

namespace qmad::adsi::module {

namespace {

constexpr int kPageSize = 1000;

// A container listing as ONE paged search (simple paged results control, 1,000 entries a
// page). Entries are handed on as they arrive; the next page is asked for only when the
// caller has taken the current one, so stopping early costs nothing more.
class PagedSearchStream : public EntryStream {
public:
    PagedSearchStream(std::shared_ptr<LdapSession> session, const KindFilter& kinds)
        : session_(std::move(session)),
          kinds_(kinds),
          filter_(accountFilter(kinds)),
          attributes_(accountAttributes(kinds)) {
        for (const QByteArray& a : attributes_)
            names_.append(const_cast<char*>(a.constData()));
        names_.append(nullptr);
    }

    ~PagedSearchStream() override {
        if (msgid_ >= 0 && session_->handle())
            ldap_abandon_ext(session_->handle(), msgid_, nullptr, nullptr);
        ber_memfree(cookie_.bv_val);
    }

    HRESULT start() {
        countPagedSearch();
        timer_.start();
        // A connection the server dropped while the program was idle is made again first.
        HRESULT hr = session_->ensureConnected();
        if (hr == S_OK)
            hr = requestPage();
        if (hr == E_DS_SERVER_DOWN && !retried_) {
            retried_ = true;  // closed just now: once more on a new connection
            hr = session_->ensureConnected();
            if (hr == S_OK)
                hr = requestPage();
        }
        return hr;
    }

    HRESULT next(EntryPtr& entry) override {
        entry.reset();
        while (msgid_ >= 0) {
            LDAPMessage* message = nullptr;
            HRESULT hr = session_->waitForResult(msgid_, message, QStringLiteral("listing"),
                                                 Deadline(session_->timeoutMs()));
            if (hr != S_OK) {
                msgid_ = -1;
                // Lost before anything of it was handed on: once more on a new connection.
                if (hr == E_DS_SERVER_DOWN && delivered_ == 0 && !retried_) {
                    retried_ = true;
                    qCDebug(lcDirectory) << "listing: connection lost before the first entry; "
                                            "connecting again";
                    ber_memfree(cookie_.bv_val);
                    cookie_ = {0, nullptr};
                    hr = session_->ensureConnected();
                    if (hr == S_OK)
                        hr = requestPage();
                    if (hr == S_OK)
                        continue;
                }
                return incomplete(hr);
            }
            LDAP* ld = session_->handle();
            const int type = ldap_msgtype(message);
            if (type == LDAP_RES_SEARCH_ENTRY) {
                countEntry();
                entry = entryFromMessage(ld, message);
                ldap_msgfree(message);
                if (entry && kinds_.accepts(entry->kind)) {
                    session_->remember(entry);
                    ++delivered_;
                    return S_OK;
                }
                entry.reset();
                continue;
            }
            if (type == LDAP_RES_SEARCH_REFERENCE) {
                ldap_msgfree(message);
                continue;
            }
            hr = endOfPage(message);
            if (hr != S_OK)
                return incomplete(hr);
        }
        qCDebug(lcDirectory) << "listing:" << delivered_ << "objects in" << pages_ << "pages,"
                             << timer_.elapsed() << "ms";
        return S_FALSE;
    }

private:
    // The text of a listing that ended early says how far it got.
    HRESULT incomplete(HRESULT hr) {
        HRESULT status = S_OK;
        QString text;
        lastError(status, text);
        if (status != hr)
            text = QString();
        qCDebug(lcDirectory) << "listing ended after" << delivered_ << "objects in" << pages_
                             << "pages:" << text;
        return fail(hr, QStringLiteral("The listing ended after %1 objects: %2")
                            .arg(delivered_)
                            .arg(text.isEmpty()
                                     ? QStringLiteral("directory error 0x%1")
                                           .arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'))
                                     : text));
    }

    HRESULT requestPage() {
        LDAP* ld = session_->handle();
        LDAPControl* page = nullptr;
        int rc = ldap_create_page_control(ld, kPageSize, &cookie_, 0, &page);
        if (rc != LDAP_SUCCESS)
            return session_->failure(rc, QStringLiteral("paged search"));
        LDAPControl* controls[] = {page, nullptr};
        countSearchPage(true);
        ++pages_;
        rc = ldap_search_ext(ld, session_->baseDn().constData(), LDAP_SCOPE_SUBTREE,
                             filter_.constData(), names_.data(), 0, controls, nullptr, nullptr, 0,
                             &msgid_);
        ldap_control_free(page);
        if (rc != LDAP_SUCCESS) {
            msgid_ = -1;
            session_->markBroken();
            return session_->failure(rc, QStringLiteral("listing"));
        }
        return S_OK;
    }

    // The result of one page: go on with the next page while the server hands a cookie.
    HRESULT endOfPage(LDAPMessage* message) {
        LDAP* ld = session_->handle();
        msgid_ = -1;
        int code = LDAP_SUCCESS;
        LDAPControl** controls = nullptr;
        int rc = ldap_parse_result(ld, message, &code, nullptr, nullptr, nullptr, &controls, 1);
        if (rc == LDAP_SUCCESS)
            rc = code;
        if (rc != LDAP_SUCCESS) {
            ldap_controls_free(controls);
            return session_->failure(rc, QStringLiteral("listing"));
        }
        ber_memfree(cookie_.bv_val);
        cookie_ = {0, nullptr};
        if (LDAPControl* page = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr)) {
            ber_int_t estimate = 0;
            ldap_parse_pageresponse_control(ld, page, &estimate, &cookie_);
        }
        ldap_controls_free(controls);
        if (cookie_.bv_len > 0)
            return requestPage();
        return S_OK;
    }

    std::shared_ptr<LdapSession> session_;
    KindFilter kinds_;
    QByteArray filter_;
    QList<QByteArray> attributes_;
    QVector<char*> names_;
    berval cookie_{0, nullptr};
    int msgid_ = -1;
    qint64 delivered_ = 0;
    int pages_ = 0;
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

class LdapSource : public ContainerSource {
public:
    explicit LdapSource(std::shared_ptr<LdapSession> session) : session_(std::move(session)) {}
    HRESULT openStream(const KindFilter& filter, std::unique_ptr<EntryStream>& stream) override {
        if (filter.none()) {
            stream = std::make_unique<EmptyStream>();
            return S_OK;
        }
        auto search = std::make_unique<PagedSearchStream>(session_, filter);
        const HRESULT hr = search->start();
        if (Failed(hr))
            return hr;
        stream = std::move(search);
        return S_OK;
    }

private:
    std::shared_ptr<LdapSession> session_;
};

class LdapProvider : public Provider {
public:
    HRESULT getObject(const AdsPath& path, const QUuid& iid,
                      std::shared_ptr<void>& object) override {
        if (path.isContainer()) {
            // A login with the running account: a new Kerberos session for the domain. The
            // session of an earlier login ends with the attempt, whatever its outcome.
            endSession(path.domain);
            std::shared_ptr<LdapSession> session;
            const HRESULT hr =
                openSession(path.domain, LdapSession::Credentials::RunningAccount, {}, {}, session);
            if (hr != S_OK)
                return hr;
            return container(path.domain, session, iid, object);
        }
        // An account: on the domain's own session (the login's, whatever its credentials),
        // served from what a listing fetched when it can be.
        std::shared_ptr<LdapSession> session = sessions_.value(key(path.domain));
        if (!session) {
            const HRESULT hr =
                openSession(path.domain, LdapSession::Credentials::RunningAccount, {}, {}, session);
            if (hr != S_OK)
                return hr;
        }
        EntryPtr entry = session->cached(path.name);
        if (!entry) {
            const HRESULT hr = session->lookUp(path.name, entry);
            if (Failed(hr))
                return hr;
            if (!entry)
                return fail(E_ADS_UNKNOWN_OBJECT,
                            QStringLiteral("There is no account %1 in the domain %2.")
                                .arg(path.name, path.domain));
        }
        return queryObject(makeEntryObject(path.domain, entry), iid, object);
    }

    HRESULT openObject(const AdsPath& path, const QString& userName, const QString& password,
                       std::uint32_t, const QUuid& iid, std::shared_ptr<void>& object) override {
        endSession(path.domain);
        std::shared_ptr<LdapSession> session;
        const HRESULT hr =
            openSession(path.domain, LdapSession::Credentials::Typed, userName, password, session);
        if (hr != S_OK)
            return hr;
        if (!path.isContainer()) {
            AdsPath account = path;
            return getObject(account, iid, object);
        }
        return container(path.domain, session, iid, object);
    }

    ~LdapProvider() override {
        for (const auto& session : std::as_const(sessions_))
            session->forgetCredentials();
    }

private:
    static QString key(const QString& domain) { return domain.toUpper(); }

    // Typed credentials live only as long as their login: overwritten at the next one.
    void endSession(const QString& domain) {
        if (auto old = sessions_.take(key(domain)))
            old->forgetCredentials();
    }

    HRESULT openSession(const QString& domain, LdapSession::Credentials credentials,
                        const QString& userName, const QString& password,
                        std::shared_ptr<LdapSession>& session) {
        const DirectoryOptions current = options();
        QString uri;
        HRESULT hr = locateDomainServer(domain, current, uri);
        if (hr != S_OK)
            return hr;
        hr = LdapSession::open(uri, domain, credentials, userName, password, current, session);
        if (hr != S_OK)
            return hr;
        // The latest login of a domain is the session its accounts are bound on.
        sessions_.insert(key(domain), session);
        return S_OK;
    }

    HRESULT container(const QString& domain, const std::shared_ptr<LdapSession>& session,
                      const QUuid& iid, std::shared_ptr<void>& object) {
        return queryObject(makeContainerObject(domain, std::make_shared<LdapSource>(session)), iid,
                           object);
    }

    QHash<QString, std::shared_ptr<LdapSession>> sessions_;
};

}  // namespace

Provider& ldapProvider() {
    static LdapProvider provider;
    return provider;
}

}  // namespace qmad::adsi::module
