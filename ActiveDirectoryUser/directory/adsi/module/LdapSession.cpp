#include "LdapSession.h"

#include <fcntl.h>
#include <poll.h>
#include <sasl/sasl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DnsLocator.h"
#include "LdapEntries.h"
#include "LdapPing.h"
#include "LdapStatus.h"
#include "LogCategories.h"
#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

// Debian's system trust store, used when no CA file is named (set explicitly so that no
// client configuration file decides what is trusted).
constexpr const char* kSystemTrustStore = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

LdapConnection::~LdapConnection() {
    // A dropped TLS session writes its close to a dead socket: the program ignores SIGPIPE
    // (see its main), and the socket is non-blocking, so this never waits. The handle owns the
    // socket from ldap_init_fd on: unbinding closes it (closing it here again could close a
    // descriptor that another thread has been given meanwhile).
    if (ld)
        ldap_unbind_ext(ld, nullptr, nullptr);
    else if (fd >= 0)
        ::close(fd);
}

void LdapConnection::interrupt() const {
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

HRESULT LdapSession::failure(int ldapResult, const QString& what) const {
    const QString diagnostic = diagnosticOf(handle());
    QString text = QString::fromUtf8(ldap_err2string(ldapResult));
    if (!diagnostic.isEmpty())
        text += QStringLiteral(" (") + diagnostic + QLatin1Char(')');
    text += QStringLiteral(" [%1, %2]").arg(what, uri_);
    return fail(statusOf(ldapResult, diagnostic), text);
}

HRESULT LdapSession::tlsFailure(int ldapResult, const QString& what) const {
    const QString diagnostic = diagnosticOf(handle());
    // The controller went away in the middle of the handshake (killed, restarted, reset):
    // it stopped answering, which says nothing about its certificate.
    if (handshakeCutOff(diagnostic))
        return fail(E_DS_SERVER_DOWN,
                    QStringLiteral("The server ended the connection during the TLS handshake "
                                   "(%1) [%2, %3]")
                        .arg(diagnostic, what, uri_));
    // The connection stood but the handshake failed: libldap only says "(unknown error code)"
    // (ldaps) or "Connect error" (StartTLS).
    if (ldapResult == LDAP_CONNECT_ERROR || diagnostic == QLatin1String("(unknown error code)"))
        return fail(E_CERT_UNTRUSTED,
                    QStringLiteral("TLS handshake failed: the server's certificate could not be "
                                   "verified with %1 or does not name the server [%2, %3]")
                        .arg(caFile_, what, uri_));
    return failure(ldapResult, what);
}

LdapSession::~LdapSession() {
    forgetCredentials();
}

void LdapSession::forgetCredentials() {
    if (!password_.isEmpty())
        explicit_bzero(password_.data(), static_cast<size_t>(password_.size()));
    password_.clear();
    userName_.clear();
    ticket_.reset();  // destroys the login's ticket cache
}

bool LdapSession::storedLoginGone() const {
    return credentials_ == Credentials::Typed && password_.isEmpty() && !ticket_;
}

HRESULT LdapSession::open(const QString& uris, const QString& domain, Credentials credentials,
                          const QString& userName, const QString& password,
                          const DirectoryOptions& options, std::shared_ptr<LdapSession>& session) {
    session.reset();
    // An empty password would make an unauthenticated bind, which "succeeds" anonymously.
    if (credentials == Credentials::Typed && (password.isEmpty() || userName.isEmpty()))
        return fail(E_LOGON_FAILURE, QStringLiteral("The user name or password is incorrect "
                                                    "(empty user name or password) [%1]")
                                         .arg(uris));
    if (!options.caFile.isEmpty()) {
        const HRESULT hr = checkCaFile(options.caFile);
        if (hr != S_OK)
            return hr;
    }
    std::shared_ptr<LdapSession> s(new LdapSession);
    s->uris_ = uris.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    s->domain_ = domain;
    s->credentials_ = credentials;
    s->options_ = options;
    s->timeoutSeconds_ = options.timeoutSeconds > 0 ? options.timeoutSeconds : 15;
    s->caFile_ = options.caFile.isEmpty() ? QString::fromLatin1(kSystemTrustStore) : options.caFile;
    if (credentials == Credentials::Typed) {
        s->userName_ = userName;
        s->password_ = password.toUtf8();
    }
    const HRESULT hr = s->establish();
    if (hr != S_OK)
        return hr;
    session = std::move(s);
    return S_OK;
}

HRESULT LdapSession::establish() {
    connection_.reset();
    broken_ = true;
    if (uris_.isEmpty())
        return fail(E_NO_SUCH_DOMAIN,
                    QStringLiteral("No directory server is known for %1.").arg(domain_));
    HRESULT firstReason = S_OK;  // the first failure that is not "did not answer"
    QString firstText;
    QStringList silent, reasons;
    for (const QString& uri : std::as_const(uris_)) {
        bool tryNext = false;
        QElapsedTimer timer;
        timer.start();
        const HRESULT hr = connectTo(uri, tryNext);
        if (hr == S_OK) {
            broken_ = false;
            qCDebug(lcDirectory) << "domain" << domain_ << ": using" << uri << "after"
                                 << timer.elapsed() << "ms"
                                 << (silent.isEmpty()
                                         ? QString()
                                         : QStringLiteral("(no answer from %1)")
                                               .arg(silent.join(QStringLiteral(", "))));
            return S_OK;
        }
        connection_.reset();
        if (!tryNext || hr == E_ABORT)
            return hr;
        HRESULT status = S_OK;
        QString text;
        lastError(status, text);
        qCDebug(lcDirectory) << "domain" << domain_ << ":" << uri << "failed after"
                             << timer.elapsed() << "ms:" << text << "- trying the next one";
        if (hr == E_DS_SERVER_DOWN || hr == E_DS_TIMELIMIT_EXCEEDED) {
            silent << uri;
            reasons << text;
        } else if (firstReason == S_OK) {
            firstReason = hr;
            firstText = text;
        }
    }
    if (firstReason != S_OK)
        return fail(firstReason, firstText);
    return fail(E_DS_SERVER_DOWN, QStringLiteral("No domain controller of %1 answered. %2")
                                      .arg(domain_, reasons.join(QLatin1Char(' '))));
}

HRESULT LdapSession::ensureConnected() {
    if (!broken_ && connection_) {
        // A server that dropped the connection (idle limit, restart) left an end-of-file or
        // a reset on the socket; nothing else arrives while no request is outstanding but the
        // tail of an abandoned search, which libldap discards.
        pollfd p{connection_->fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            broken_ = true;
    }
    if (!broken_ && connection_)
        return S_OK;
    if (storedLoginGone())
        return fail(E_LOGON_FAILURE,
                    QStringLiteral("The connection to %1 was lost and the login has ended; "
                                   "log in again.")
                        .arg(uri_));
    qCDebug(lcDirectory) << "domain" << domain_ << ": the connection to" << uri_
                         << "was lost; connecting again";
    const HRESULT hr = establish();
    if (credentials_ == Credentials::Typed && IsLoginRefusal(hr)) {
        // Never tried twice: with a password changed elsewhere every further try would count
        // as a bad password, and a few clicks would lock the account out.
        forgetCredentials();
        HRESULT status = S_OK;
        QString text;
        lastError(status, text);
        qCDebug(lcDirectory) << "domain" << domain_
                             << ": the stored login was refused; it is dropped";
        return fail(hr, QStringLiteral("The domain controller refused the stored login (%1); "
                                       "log in again.")
                            .arg(text));
    }
    return hr;
}

HRESULT LdapSession::waitForResult(int msgid, LDAPMessage*& message, const QString& what,
                                   const Deadline& deadline) {
    message = nullptr;
    LDAP* ld = handle();
    for (;;) {
        timeval now{0, 0};
        const int type = ldap_result(ld, msgid, LDAP_MSG_ONE, &now, &message);
        if (type > 0)
            return S_OK;
        if (message)
            ldap_msgfree(message);
        message = nullptr;
        if (type < 0) {
            int error = LDAP_SERVER_DOWN;
            ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &error);
            broken_ = true;
            return failure(connectionGone(error) ? LDAP_SERVER_DOWN : error, what);
        }
        const WaitResult w = waitForSocket(connection_->fd, POLLIN, deadline);
        if (w == WaitResult::Ready)
            continue;
        ldap_abandon_ext(ld, msgid, nullptr, nullptr);
        broken_ = true;
        if (w == WaitResult::Aborted)
            return fail(E_ABORT,
                        QStringLiteral("Stopped while waiting for %1 [%2].").arg(what, uri_));
        if (w == WaitResult::TimedOut)
            return fail(E_DS_TIMELIMIT_EXCEEDED,
                        QStringLiteral("The directory server did not answer within %1 s "
                                       "[%2, %3].")
                            .arg(timeoutSeconds_)
                            .arg(what, uri_));
        return failure(LDAP_SERVER_DOWN, what);
    }
}

HRESULT LdapSession::searchOne(const QByteArray& base, int scope, const QByteArray& filter,
                               const QList<QByteArray>& attributes,
                               QHash<QByteArray, QByteArray>& values) {
    values.clear();
    QVector<char*> names;
    for (const QByteArray& a : attributes)
        names.append(const_cast<char*>(a.constData()));
    names.append(nullptr);
    countSearchPage(false);
    const QString what = QStringLiteral("search %1").arg(QString::fromUtf8(base));
    int msgid = -1;
    int rc = ldap_search_ext(handle(), base.constData(), scope, filter.constData(), names.data(), 0,
                             nullptr, nullptr, nullptr, 2, &msgid);
    if (rc != LDAP_SUCCESS) {
        broken_ = connectionGone(rc);
        return failure(rc, what);
    }
    const Deadline deadline(timeoutMs());
    bool found = false;
    for (;;) {
        LDAPMessage* message = nullptr;
        const HRESULT hr = waitForResult(msgid, message, what, deadline);
        if (hr != S_OK)
            return hr;
        const int type = ldap_msgtype(message);
        if (type == LDAP_RES_SEARCH_ENTRY) {
            if (!found) {
                countEntry();
                for (const QByteArray& a : attributes)
                    values.insert(a, firstValue(handle(), message, a.constData()));
            }
            found = true;
            ldap_msgfree(message);
            continue;
        }
        if (type == LDAP_RES_SEARCH_RESULT) {
            int code = LDAP_OTHER;
            rc = ldap_parse_result(handle(), message, &code, nullptr, nullptr, nullptr, nullptr, 1);
            if (rc == LDAP_SUCCESS)
                rc = code;
            if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED)
                return failure(rc, what);
            return found ? S_OK : S_FALSE;
        }
        ldap_msgfree(message);  // references
    }
}

HRESULT LdapSession::pagedSearch(const QByteArray& filter, const QList<QByteArray>& attributes,
                                 int pageSize,
                                 const std::function<void(LDAP*, LDAPMessage*)>& visit,
                                 bool partialOnSizeLimit) {
    HRESULT hr = ensureConnected();
    if (hr != S_OK)
        return hr;
    LDAP* ld = handle();
    QVector<char*> names;
    for (const QByteArray& a : attributes)
        names.append(const_cast<char*>(a.constData()));
    names.append(nullptr);
    const QString what = QStringLiteral("account query");
    countPagedSearch();
    berval* cookie = nullptr;
    do {
        LDAPControl* page = nullptr;
        berval empty{0, nullptr};
        // The control holds its own encoded copy of the cookie.
        int rc = ldap_create_page_control(ld, pageSize, cookie ? cookie : &empty, 0, &page);
        if (cookie)
            ber_bvfree(cookie);
        cookie = nullptr;
        if (rc != LDAP_SUCCESS)
            return failure(rc, QStringLiteral("paged search"));
        LDAPControl* controls[] = {page, nullptr};
        int msgid = -1;
        countSearchPage(true);
        rc = ldap_search_ext(ld, baseDn_.constData(), LDAP_SCOPE_SUBTREE, filter.constData(),
                             names.data(), 0, controls, nullptr, nullptr, 0, &msgid);
        ldap_control_free(page);
        if (rc != LDAP_SUCCESS) {
            broken_ = connectionGone(rc);
            return failure(rc, what);
        }
        const Deadline deadline(timeoutMs());
        for (;;) {
            LDAPMessage* message = nullptr;
            hr = waitForResult(msgid, message, what, deadline);
            if (hr != S_OK)
                return hr;
            const std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)> owned(message, ldap_msgfree);
            const int type = ldap_msgtype(message);
            if (type == LDAP_RES_SEARCH_ENTRY) {
                countEntry();
                visit(ld, message);
                continue;
            }
            if (type != LDAP_RES_SEARCH_RESULT)
                continue;  // a reference
            LDAPControl** returned = nullptr;
            int code = LDAP_SUCCESS;
            rc = ldap_parse_result(ld, message, &code, nullptr, nullptr, nullptr, &returned, 0);
            if (rc == LDAP_SUCCESS && !(partialOnSizeLimit && code == LDAP_SIZELIMIT_EXCEEDED))
                rc = code;
            if (rc == LDAP_SUCCESS) {
                if (LDAPControl* response =
                        ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
                    ber_int_t estimate = 0;
                    berval next{0, nullptr};
                    if (ldap_parse_pageresponse_control(ld, response, &estimate, &next) ==
                            LDAP_SUCCESS &&
                        next.bv_len > 0)
                        cookie = ber_bvdup(&next);
                    ber_memfree(next.bv_val);
                }
            }
            ldap_controls_free(returned);
            if (rc != LDAP_SUCCESS)
                return failure(rc, what);
            break;
        }
    } while (cookie);
    return S_OK;
}

HRESULT LdapSession::readRootDse(QByteArray& configuration) {
    QHash<QByteArray, QByteArray> rootDse;
    const HRESULT hr = searchOne("", LDAP_SCOPE_BASE, "(objectClass=*)",
                                 {"defaultNamingContext", "configurationNamingContext"}, rootDse);
    if (Failed(hr))
        return hr;
    baseDn_ = rootDse.value("defaultNamingContext");
    configuration = rootDse.value("configurationNamingContext");
    if (baseDn_.isEmpty())
        return fail(E_NO_SUCH_DOMAIN,
                    QStringLiteral("The server %1 names no domain in its root DSE.").arg(uri_));
    return S_OK;
}

namespace {

QString withoutFinalDot(QString domain) {
    if (domain.endsWith(QLatin1Char('.')))
        domain.chop(1);
    return domain;
}

}  // namespace

HRESULT LdapSession::confirmDomainBeforeBind() {
    const QString dns = dnsNameOfDn(baseDn_);
    const QString wanted = withoutFinalDot(domain_);
    if (dns.isEmpty() || wanted.compare(dns, Qt::CaseInsensitive) == 0)
        return S_OK;
    QHash<QByteArray, QByteArray> answer;
    const HRESULT hr = searchOne("", LDAP_SCOPE_BASE, ldapPingFilter(dns), {"Netlogon"}, answer);
    if (Failed(hr) && broken_)
        return hr;
    // No answer or one of another form: the bind and checkDomain decide, as without it.
    const QString netbios = hr == S_OK ? netbiosDomainOfPing(answer.value("Netlogon")) : QString();
    if (netbios.isEmpty() || wanted.compare(netbios, Qt::CaseInsensitive) == 0)
        return S_OK;
    qCDebug(lcDirectory) << "domain" << domain_ << ":" << uri_ << "serves" << dns << netbios
                         << "; passed over before the bind";
    return fail(E_NO_SUCH_DOMAIN, QStringLiteral("The directory at %1 serves the domain %2 (%3), "
                                                 "not %4.")
                                      .arg(uri_, dns, netbios, domain_));
}

HRESULT LdapSession::checkDomain(const QByteArray& configuration) {
    // DNS name from the domain's DN; the NetBIOS name from its cross reference.
    dnsDomain_ = dnsNameOfDn(baseDn_);
    netbiosDomain_.clear();
    if (!configuration.isEmpty()) {
        QHash<QByteArray, QByteArray> crossRef;
        const HRESULT hr =
            searchOne("CN=Partitions," + configuration, LDAP_SCOPE_ONELEVEL,
                      "(&(objectClass=crossRef)(nCName=" + escapedFilterValue(baseDn_) + "))",
                      {"nETBIOSName", "dnsRoot"}, crossRef);
        if (Failed(hr))
            return hr;
        if (hr == S_OK) {
            netbiosDomain_ = QString::fromUtf8(crossRef.value("nETBIOSName"));
            if (!crossRef.value("dnsRoot").isEmpty())
                dnsDomain_ = QString::fromUtf8(crossRef.value("dnsRoot"));
        }
    }
    const QString wanted = withoutFinalDot(domain_);
    const bool served =
        (!netbiosDomain_.isEmpty() && wanted.compare(netbiosDomain_, Qt::CaseInsensitive) == 0) ||
        (!dnsDomain_.isEmpty() && wanted.compare(dnsDomain_, Qt::CaseInsensitive) == 0);
    if (!served)
        return fail(E_NO_SUCH_DOMAIN,
                    QStringLiteral("The directory at %1 serves the domain %2 (%3), not %4.")
                        .arg(uri_, dnsDomain_, netbiosDomain_, domain_));
    return S_OK;
}

QStringList LdapSession::domainNames() const {
    QStringList names;
    for (const QString& name : {netbiosDomain_, dnsDomain_})
        if (!name.isEmpty())
            names << name;
    return names;
}

EntryPtr LdapSession::cached(const QString& name) const {
    return accounts_.value(name.toLower());
}

void LdapSession::remember(const EntryPtr& entry) {
    accounts_.insert(entry->name.toLower(), entry);
}

HRESULT LdapSession::lookUp(const QString& name, EntryPtr& entry) {
    entry.reset();
    const KindFilter all;
    const QByteArray filter =
        "(&(sAMAccountName=" + escapedFilterValue(name.toUtf8()) + ")" + accountFilter(all) + ")";
    const QList<QByteArray> attributes = accountAttributes(all);
    QVector<char*> names;
    for (const QByteArray& a : attributes)
        names.append(const_cast<char*>(a.constData()));
    names.append(nullptr);
    const QString what = QStringLiteral("look up %1").arg(name);
    // A connection the server dropped meanwhile is made again, and the search tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HRESULT hr = ensureConnected();
        if (hr != S_OK)
            return hr;
        countSearchPage(false);
        int msgid = -1;
        int rc =
            ldap_search_ext(handle(), baseDn_.constData(), LDAP_SCOPE_SUBTREE, filter.constData(),
                            names.data(), 0, nullptr, nullptr, nullptr, 2, &msgid);
        if (rc != LDAP_SUCCESS) {
            broken_ = connectionGone(rc);
            if (broken_ && attempt == 0)
                continue;
            return failure(rc, what);
        }
        const Deadline deadline(timeoutMs());
        for (;;) {
            LDAPMessage* message = nullptr;
            hr = waitForResult(msgid, message, what, deadline);
            if (hr != S_OK) {
                if (hr == E_DS_SERVER_DOWN && attempt == 0 && !entry)
                    break;  // retried on a new connection
                return hr;
            }
            const int type = ldap_msgtype(message);
            if (type == LDAP_RES_SEARCH_ENTRY) {
                if (!entry) {
                    countEntry();
                    entry = entryFromMessage(handle(), message);
                }
                ldap_msgfree(message);
                continue;
            }
            if (type == LDAP_RES_SEARCH_RESULT) {
                int code = LDAP_OTHER;
                rc = ldap_parse_result(handle(), message, &code, nullptr, nullptr, nullptr, nullptr,
                                       1);
                if (rc == LDAP_SUCCESS)
                    rc = code;
                if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED)
                    return failure(rc, what);
                if (!entry)
                    return S_FALSE;
                remember(entry);
                return S_OK;
            }
            ldap_msgfree(message);
        }
    }
    return failure(LDAP_SERVER_DOWN, what);
}

}  // namespace qmad::adsi::module
