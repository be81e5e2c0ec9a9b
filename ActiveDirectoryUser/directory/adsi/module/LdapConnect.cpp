#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DnsLocator.h"
#include "LdapSession.h"
#include "ModuleState.h"

// How a session reaches one controller: its own socket, TLS on the controller's host name,
// the first answer (root DSE) and the domain checks, the bind (LdapBind.cpp).

// Part of libldap's interface (ldap_open(3)) though its header leaves it out.
extern "C" int ldap_init_fd(ber_socket_t fd, int proto, const char* url, LDAP** ldp);
#ifndef LDAP_PROTO_TCP
#define LDAP_PROTO_TCP 1
#endif

namespace qmad::adsi::module {

namespace {

// A controller that does not accept the connection within this is passed over for the next.
constexpr int kConnectTimeoutMs = 2000;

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

}  // namespace qmad::adsi::module
