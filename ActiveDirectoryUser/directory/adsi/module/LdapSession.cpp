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
#include "LogCategories.h"
#include "ModuleState.h"

// Part of libldap's interface (ldap_open(3)) though its header leaves it out.
extern "C" int ldap_init_fd(ber_socket_t fd, int proto, const char* url, LDAP** ldp);
#ifndef LDAP_PROTO_TCP
#define LDAP_PROTO_TCP 1
#endif

namespace qmad::adsi::module {

namespace {

// Debian's system trust store, used when no CA file is named (set explicitly so that no
// client configuration file decides what is trusted).
constexpr const char* kSystemTrustStore = "/etc/ssl/certs/ca-certificates.crt";
constexpr qint64 kMaxCaFileSize = 1024 * 1024;
// A controller that does not accept the connection within this is passed over for the next.
constexpr int kConnectTimeoutMs = 2000;

constexpr const char* kUserTypes = "(sAMAccountType=805306368)";
constexpr const char* kGroupTypes =
    "(sAMAccountType=268435456)(sAMAccountType=268435457)(sAMAccountType=536870912)"
    "(sAMAccountType=536870913)";
constexpr const char* kComputerTypes = "(sAMAccountType=805306369)";

constexpr std::uint32_t kAccountDisabled = 0x2;  // userAccountControl
constexpr std::uint32_t kLockedOut = 0x10;       // msDS-User-Account-Control-Computed

QByteArray firstValue(LDAP* ld, LDAPMessage* message, const char* attribute) {
    berval** values = ldap_get_values_len(ld, message, attribute);
    if (!values)
        return {};
    QByteArray value = values[0] ? QByteArray(values[0]->bv_val, values[0]->bv_len) : QByteArray();
    ldap_value_free_len(values);
    return value;
}

QByteArray escapedFilterValue(const QByteArray& raw) {
    berval in{static_cast<ber_len_t>(raw.size()), const_cast<char*>(raw.constData())};
    berval out{0, nullptr};
    if (ldap_bv2escaped_filter_value(&in, &out) != 0)
        return {};
    QByteArray escaped(out.bv_val, static_cast<qsizetype>(out.bv_len));
    ber_memfree(out.bv_val);
    return escaped;
}

int saslInteract(LDAP*, unsigned, void*, void* list) {
    // GSSAPI asks at most for an authorization identity: the default (none) is right.
    for (auto* i = static_cast<sasl_interact_t*>(list); i->id != SASL_CB_LIST_END; ++i) {
        const char* value = i->defresult ? i->defresult : "";
        i->result = value;
        i->len = static_cast<unsigned>(std::strlen(value));
    }
    return LDAP_SUCCESS;
}

HRESULT statusOf(int ldapResult, const QString& diagnostic) {
    switch (ldapResult) {
        case LDAP_INVALID_CREDENTIALS: {
            // Active Directory names the reason as a Win32 code: "..., data 52e, ...".
            static const QRegularExpression data(QStringLiteral("data ([0-9a-fA-F]{1,8})"));
            const auto match = data.match(diagnostic);
            bool ok = false;
            const std::uint32_t code = match.hasMatch() ? match.captured(1).toUInt(&ok, 16) : 0;
            return ok && code ? HResultFromWin32(code) : E_LOGON_FAILURE;
        }
        case LDAP_SERVER_DOWN:
        case LDAP_CONNECT_ERROR:
        case LDAP_UNAVAILABLE:
        case LDAP_BUSY:
            return E_DS_SERVER_DOWN;
        case LDAP_TIMEOUT:
        case LDAP_TIMELIMIT_EXCEEDED:
            return E_DS_TIMELIMIT_EXCEEDED;
        case LDAP_STRONG_AUTH_REQUIRED:
        case LDAP_CONFIDENTIALITY_REQUIRED:
            return E_DS_STRONG_AUTH_REQUIRED;
        case LDAP_INSUFFICIENT_ACCESS:
        case LDAP_INAPPROPRIATE_AUTH:
            return E_ACCESSDENIED;
        case LDAP_NO_SUCH_OBJECT:
            return E_ADS_UNKNOWN_OBJECT;
        case LDAP_OPERATIONS_ERROR:
            return E_DS_OPERATIONS_ERROR;
        case LDAP_LOCAL_ERROR:
        case LDAP_AUTH_UNKNOWN: {
            // The Kerberos library's reasons for having no usable ticket.
            static const QRegularExpression noTicket(
                QStringLiteral("No Kerberos credentials|credentials cache|Ticket expired|"
                               "No credentials were supplied"),
                QRegularExpression::CaseInsensitiveOption);
            return noTicket.match(diagnostic).hasMatch() ? E_NO_KERBEROS_CREDENTIALS
                                                         : E_LOGON_FAILURE;
        }
        default:
            return E_FAIL;
    }
}

QString diagnosticOf(LDAP* ld) {
    QString diagnostic;
    char* message = nullptr;
    if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message) == LDAP_OPT_SUCCESS &&
        message) {
        diagnostic = QString::fromUtf8(message);
        ldap_memfree(message);
    }
    return diagnostic;
}

bool connectionGone(int ldapResult) {
    return ldapResult == LDAP_SERVER_DOWN || ldapResult == LDAP_CONNECT_ERROR ||
           ldapResult == LDAP_TIMEOUT || ldapResult == LDAP_UNAVAILABLE;
}

}  // namespace

LdapConnection::~LdapConnection() {
    // A dropped TLS session writes its close to a dead socket: SIGPIPE is ignored, and the
    // socket is non-blocking, so this never waits.
    if (ld)
        ldap_unbind_ext(ld, nullptr, nullptr);
    if (fd >= 0)
        ::close(fd);
}

void LdapConnection::interrupt() const {
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

HRESULT checkCaFile(const QString& file) {
    const QByteArray path = file.toLocal8Bit();
    const auto unusable = [&](const QString& why) {
        return fail(E_CA_FILE_UNUSABLE,
                    QStringLiteral("The CA file %1 (setting CAFile) %2.").arg(file, why));
    };
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return unusable(QStringLiteral("cannot be found: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(info.st_mode))
        return unusable(QStringLiteral("is not a regular file"));
    if (info.st_size > kMaxCaFileSize)
        return unusable(QStringLiteral("is larger than 1 MiB"));
    // Opened without waiting, and checked again on what was opened (it may have changed).
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unusable(
            QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const bool regular =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxCaFileSize;
    ::close(fd);
    if (!regular)
        return unusable(QStringLiteral("is not a regular file of at most 1 MiB"));
    return S_OK;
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
    if (credentials_ == Credentials::Typed && password_.isEmpty())
        return fail(E_LOGON_FAILURE,
                    QStringLiteral("The connection to %1 was lost and the login has ended; "
                                   "log in again.")
                        .arg(uri_));
    qCDebug(lcDirectory) << "domain" << domain_ << ": the connection to" << uri_
                         << "was lost; connecting again";
    return establish();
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
    struct Shared {
        int rc = LDAP_OTHER;
    };
    auto shared = std::make_shared<Shared>();
    auto connection = connection_;
    const WaitResult w =
        runInterruptible([shared, connection, step] { shared->rc = step(connection->ld); },
                         [connection] { connection->interrupt(); }, Deadline(timeoutMs()));
    rc = shared->rc;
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
    if (credentials_ == Credentials::Typed && !ldaps) {
        hr = startTls(false);
        if (hr != S_OK)
            return hr;
    }
    tryNext = false;
    hr = credentials_ == Credentials::RunningAccount ? bindKerberos() : bindSimple();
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

HRESULT LdapSession::bindKerberos() {
    // On plain LDAP the Kerberos layer signs and seals; inside TLS it must not add its own.
    const bool tls = ldap_tls_inplace(handle());
    const char* properties = tls ? "minssf=0,maxssf=0" : "minssf=56";
    ldap_set_option(handle(), LDAP_OPT_X_SASL_SECPROPS, properties);
    countBind();
    int rc = LDAP_SUCCESS;
    const HRESULT hr = runStep(
        [](LDAP* ld) {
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

HRESULT LdapSession::checkDomain(const QByteArray& configuration) {
    // DNS name from the domain's DN; the NetBIOS name from its cross reference.
    QStringList labels;
    for (const QString& rdn : QString::fromUtf8(baseDn_).split(QLatin1Char(',')))
        if (rdn.trimmed().startsWith(QLatin1String("DC="), Qt::CaseInsensitive))
            labels << rdn.trimmed().mid(3);
    dnsDomain_ = labels.join(QLatin1Char('.'));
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
    QString wanted = domain_;
    if (wanted.endsWith(QLatin1Char('.')))
        wanted.chop(1);
    const bool served =
        (!netbiosDomain_.isEmpty() && wanted.compare(netbiosDomain_, Qt::CaseInsensitive) == 0) ||
        (!dnsDomain_.isEmpty() && wanted.compare(dnsDomain_, Qt::CaseInsensitive) == 0);
    if (!served)
        return fail(E_NO_SUCH_DOMAIN,
                    QStringLiteral("The directory at %1 serves the domain %2 (%3), not %4.")
                        .arg(uri_, dnsDomain_, netbiosDomain_, domain_));
    return S_OK;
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

QByteArray accountFilter(const KindFilter& kinds) {
    QByteArray filter = "(|";
    if (kinds.users)
        filter += kUserTypes;
    if (kinds.groups)
        filter += kGroupTypes;
    if (kinds.computers)
        filter += kComputerTypes;
    return filter + ")";
}

QList<QByteArray> accountAttributes(const KindFilter& kinds) {
    QList<QByteArray> attributes{"sAMAccountName", "sAMAccountType"};
    if (kinds.users)
        attributes << "displayName"
                   << "userAccountControl"
                   << "msDS-User-Account-Control-Computed";
    if (kinds.groups)
        attributes << "groupType";
    return attributes;
}

std::int32_t mapGroupType(std::int32_t groupType) {
    if (groupType & 0x2)
        return 2;  // global
    if (groupType & (0x4 | 0x1))
        return 4;  // domain local, built-in local
    return groupType;
}

EntryPtr entryFromMessage(LDAP* ld, LDAPMessage* message) {
    auto entry = std::make_shared<DirectoryEntry>();
    const qint64 type = firstValue(ld, message, "sAMAccountType").toLongLong();
    switch (type) {
        case 805306368:
            entry->kind = DirectoryEntry::Kind::User;
            break;
        case 805306369:
            entry->kind = DirectoryEntry::Kind::Computer;
            break;
        case 268435456:
        case 268435457:
        case 536870912:
        case 536870913:
            entry->kind = DirectoryEntry::Kind::Group;
            break;
        default:
            return {};
    }
    entry->name = QString::fromUtf8(firstValue(ld, message, "sAMAccountName"));
    if (entry->name.isEmpty())
        return {};
    if (entry->kind == DirectoryEntry::Kind::User) {
        entry->fullName = QString::fromUtf8(firstValue(ld, message, "displayName"));
        const auto control =
            static_cast<std::uint32_t>(firstValue(ld, message, "userAccountControl").toLongLong());
        const auto computed = static_cast<std::uint32_t>(
            firstValue(ld, message, "msDS-User-Account-Control-Computed").toLongLong());
        entry->disabled = control & kAccountDisabled;
        entry->locked = computed & kLockedOut;
    } else if (entry->kind == DirectoryEntry::Kind::Group) {
        entry->groupType = mapGroupType(
            static_cast<std::int32_t>(firstValue(ld, message, "groupType").toLongLong()));
    }
    return entry;
}

}  // namespace qmad::adsi::module
