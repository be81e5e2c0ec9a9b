#include <fcntl.h>
#include <gssapi/gssapi_krb5.h>
#include <poll.h>
#include <sasl/sasl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DnsLocator.h"
#include "LdapSession.h"
#include "ModuleState.h"

// How a session reaches one controller: its own socket, TLS on the controller's host name,
// the first answer (root DSE), the bind.

// Part of libldap's interface (ldap_open(3)) though its header leaves it out.
extern "C" int ldap_init_fd(ber_socket_t fd, int proto, const char* url, LDAP** ldp);
#ifndef LDAP_PROTO_TCP
#define LDAP_PROTO_TCP 1
#endif

namespace qmad::adsi::module {

namespace {

// A controller that does not accept the connection within this is passed over for the next.
constexpr int kConnectTimeoutMs = 2000;

int saslInteract(LDAP*, unsigned, void*, void* list) {
    // GSSAPI asks at most for an authorization identity: the default (none) is right.
    for (auto* i = static_cast<sasl_interact_t*>(list); i->id != SASL_CB_LIST_END; ++i) {
        const char* value = i->defresult ? i->defresult : "";
        i->result = value;
        i->len = static_cast<unsigned>(std::strlen(value));
    }
    return LDAP_SUCCESS;
}

}  // namespace

HRESULT LdapSession::openSocket(const QString& host, int port, int& fd) {
    fd = -1;
    QVector<ServerAddress> addresses;
    HRESULT hr = resolveServerAddresses(host, port, options_, Deadline(timeoutMs()), addresses);
    if (hr != S_OK)
        return hr;
    QStringList tried;
    for (const ServerAddress& a : std::as_const(addresses)) {
        const int s = ::socket(a.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0)
            continue;
        int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&a.address), a.length);
        if (rc != 0 && errno == EINPROGRESS) {
            const WaitResult w =
                waitForSocket(s, POLLOUT, Deadline(std::min(kConnectTimeoutMs, timeoutMs())));
            if (w == WaitResult::Aborted) {
                ::close(s);
                return fail(E_ABORT, QStringLiteral("Connecting to %1 was stopped.").arg(host));
            }
            int error = ETIMEDOUT;
            if (w == WaitResult::Ready) {
                socklen_t length = sizeof error;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
            rc = error == 0 ? 0 : -1;
            errno = error;
        }
        if (rc == 0) {
            fd = s;
            return S_OK;
        }
        tried << QStringLiteral("%1: %2").arg(a.text, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(s);
    }
    return fail(E_DS_SERVER_DOWN, QStringLiteral("Cannot contact %1 port %2 (%3).")
                                      .arg(host)
                                      .arg(port)
                                      .arg(tried.join(QStringLiteral("; "))));
}

HRESULT LdapSession::runStep(const std::function<int(LDAP*)>& step, int& rc, const QString& what) {
    auto connection = connection_;
    rc = LDAP_OTHER;
    const WaitResult w =
        runInterruptible([connection, step] { return step(connection->ld); },
                         [connection] { connection->interrupt(); }, Deadline(timeoutMs()), rc);
    if (w == WaitResult::Ready)
        return S_OK;
    broken_ = true;
    if (w == WaitResult::Aborted)
        return fail(E_ABORT, QStringLiteral("Stopped while waiting for %1 [%2].").arg(what, uri_));
    return fail(E_DS_TIMELIMIT_EXCEEDED,
                QStringLiteral("The directory server did not answer within %1 s [%2, %3].")
                    .arg(timeoutSeconds_)
                    .arg(what, uri_));
}

HRESULT LdapSession::connectTo(const QString& uri, bool& tryNext) {
    tryNext = true;
    uri_ = uri;
    LDAPURLDesc* url = nullptr;
    const QByteArray raw = uri.toUtf8();
    if (ldap_url_parse(raw.constData(), &url) != LDAP_URL_SUCCESS || !url->lud_host ||
        !*url->lud_host) {
        if (url)
            ldap_free_urldesc(url);
        return fail(E_ADS_BAD_PATHNAME,
                    QStringLiteral("Not an LDAP server address: %1 (ldap://host or ldaps://host)")
                        .arg(uri));
    }
    const bool ldaps = QByteArray(url->lud_scheme) == "ldaps";
    const QString host = QString::fromUtf8(url->lud_host);
    const int port = url->lud_port > 0 ? url->lud_port : (ldaps ? 636 : 389);
    ldap_free_urldesc(url);
    if (!ldaps && !uri.startsWith(QLatin1String("ldap://"), Qt::CaseInsensitive))
        return fail(E_ADS_BAD_PATHNAME,
                    QStringLiteral("Not an LDAP server address: %1 (ldap://host or ldaps://host)")
                        .arg(uri));

    int fd = -1;
    HRESULT hr = openSocket(host, port, fd);
    if (hr != S_OK)
        return hr;
    auto connection = std::make_shared<LdapConnection>();
    connection->fd = fd;
    // The URI names the host: TLS verifies that name, Kerberos asks for ldap/<host>.
    QString named = host;
    if (named.contains(QLatin1Char(':')))
        named = QLatin1Char('[') + named + QLatin1Char(']');
    const QByteArray nameUri =
        QStringLiteral("%1://%2:%3").arg(ldaps ? "ldaps" : "ldap", named).arg(port).toUtf8();
    int rc = ldap_init_fd(fd, LDAP_PROTO_TCP, nameUri.constData(), &connection->ld);
    if (rc != LDAP_SUCCESS) {
        connection->ld = nullptr;
        return fail(E_FAIL, QStringLiteral("Cannot use the connection to %1.").arg(uri));
    }
    connection_ = connection;
    LDAP* ld = connection->ld;
    const int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    // Active Directory refers to its DNS name; chasing would bind anonymously elsewhere.
    ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // Bounds the TLS handshake's own waits (the caller's wait is bounded by the deadline).
    timeval timeout{timeoutSeconds_, 0};
    ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(ld, LDAP_OPT_TIMEOUT, &timeout);
    // No reverse lookup of the server's name for Kerberos: the service is ldap/<host as given>.
    ldap_set_option(ld, LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON);

    const QByteArray caFile = caFile_.toLocal8Bit();
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    const int newContext = 0;
    if (ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, caFile.constData()) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTDIR, nullptr) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &newContext) != LDAP_OPT_SUCCESS) {
        tryNext = false;
        return fail(E_CERT_UNTRUSTED,
                    QStringLiteral("Cannot set up TLS with the CA file %1").arg(caFile_));
    }

    // Whether the controller answers at all decides the failover; after that, a failure is
    // the answer.
    if (ldaps) {
        hr = startTls(true);
        if (hr != S_OK)
            return hr;
    }
    QByteArray configuration;
    hr = readRootDse(configuration);
    if (hr != S_OK)
        return hr;
    hr = confirmDomainBeforeBind();
    if (hr == E_NO_SUCH_DOMAIN) {
        tryNext = true;  // another candidate domain's controller may follow
        return hr;
    }
    if (hr != S_OK)
        return hr;
    if (credentials_ == Credentials::Typed && !ldaps) {
        hr = startTls(false);
        if (hr != S_OK)
            return hr;
    }
    tryNext = false;
    hr = credentials_ == Credentials::RunningAccount ? bindKerberos() : bindTyped(host);
    if (hr != S_OK)
        return hr;
    hr = checkDomain(configuration);
    // Another candidate domain (a NetBIOS name looked for in several DNS domains).
    tryNext = hr == E_NO_SUCH_DOMAIN;
    return hr;
}

HRESULT LdapSession::startTls(bool ldaps) {
    int rc = LDAP_SUCCESS;
    const QString what = ldaps ? QStringLiteral("TLS connect") : QStringLiteral("StartTLS");
    if (!ldaps)
        countOperation();
    const HRESULT hr = runStep(
        [ldaps](LDAP* ld) {
            return ldaps ? ldap_install_tls(ld) : ldap_start_tls_s(ld, nullptr, nullptr);
        },
        rc, what);
    if (hr != S_OK)
        return hr;
    if (rc != LDAP_SUCCESS)
        return tlsFailure(rc, what);
    return S_OK;
}

HRESULT LdapSession::bindKerberos(const QByteArray& cacheName) {
    // On plain LDAP the Kerberos layer signs and seals; inside TLS it must not add its own.
    const bool tls = ldap_tls_inplace(handle());
    const char* properties = tls ? "minssf=0,maxssf=0" : "minssf=56";
    ldap_set_option(handle(), LDAP_OPT_X_SASL_SECPROPS, properties);
    countBind();
    int rc = LDAP_SUCCESS;
    const HRESULT hr = runStep(
        [cacheName](LDAP* ld) {
            // A typed login's own ticket cache, for this (fresh) helper thread only; the
            // running account's default cache otherwise. GSSAPI asks for mutual
            // authentication: a server without the domain's key for ldap/<host> fails.
            OM_uint32 minor = 0;
            if (!cacheName.isEmpty() &&
                gss_krb5_ccache_name(&minor, cacheName.constData(), nullptr) != GSS_S_COMPLETE)
                return LDAP_LOCAL_ERROR;
            return ldap_sasl_interactive_bind_s(ld, nullptr, "GSSAPI", nullptr, nullptr,
                                                LDAP_SASL_QUIET, saslInteract, nullptr);
        },
        rc, QStringLiteral("Kerberos bind"));
    if (hr != S_OK)
        return hr;
    if (rc != LDAP_SUCCESS)
        return failure(rc, QStringLiteral("Kerberos bind"));
    return S_OK;
}

HRESULT LdapSession::bindSimple() {
    // The password goes out only inside a verified TLS channel.
    if (!ldap_tls_inplace(handle()))
        return fail(E_DS_STRONG_AUTH_REQUIRED,
                    QStringLiteral("No TLS channel to %1: the password is not sent.").arg(uri_));

    // A bare user name belongs to the domain of the path.
    QString who = userName_;
    QString userDomain = domain_;
    if (userDomain.endsWith(QLatin1Char('.')))
        userDomain.chop(1);
    if (!who.contains(QLatin1Char('\\')) && !who.contains(QLatin1Char('@')))
        who = userDomain.contains(QLatin1Char('.')) ? who + QLatin1Char('@') + userDomain
                                                    : userDomain + QLatin1Char('\\') + who;
    const QByteArray dn = who.toUtf8();
    berval credentials{static_cast<ber_len_t>(password_.size()), password_.data()};
    countBind();
    int msgid = -1;
    int rc = ldap_sasl_bind(handle(), dn.constData(), LDAP_SASL_SIMPLE, &credentials, nullptr,
                            nullptr, &msgid);
    if (rc != LDAP_SUCCESS) {
        broken_ = connectionGone(rc);
        return failure(rc, QStringLiteral("bind as %1").arg(who));
    }
    LDAPMessage* result = nullptr;
    const HRESULT hr =
        waitForResult(msgid, result, QStringLiteral("bind as %1").arg(who), Deadline(timeoutMs()));
    if (hr != S_OK)
        return hr;
    int code = LDAP_OTHER;
    rc = ldap_parse_result(handle(), result, &code, nullptr, nullptr, nullptr, nullptr, 1);
    if (rc == LDAP_SUCCESS)
        rc = code;
    if (rc != LDAP_SUCCESS)
        return failure(rc, QStringLiteral("bind as %1").arg(who));
    return S_OK;
}

}  // namespace qmad::adsi::module
