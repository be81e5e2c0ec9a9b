/*
 * Manages the life of an LdapSession: opening it with checked credentials, connecting to the first
 * of its servers that works, noticing a dropped connection before an operation, waiting for
 * results within a deadline, and repeating an operation once after a lost connection. open fills
 * the session and calls establish, which walks the URIs through connectTo. ensureConnected checks
 * the socket and reruns establish with the stored credentials. broken_ is the shared state: it is
 * set by every path that loses or stalls the connection and cleared only when establish succeeds.
 * Typed credentials are wiped on destruction and when a re-bind is refused.
 */
#include "LdapSession.h"

#include <poll.h>
#include <string.h>

#include <QElapsedTimer>

#include "LogCategories.h"
#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

// Debian's system trust store, used when no CA file is named (set explicitly so that no
// client configuration file decides what is trusted).
constexpr const char* kSystemTrustStore = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

// The text is the libldap message, then the server's diagnostic in parentheses when there is one,
// then "[what, uri]". statusOf picks the status from both the code and the diagnostic. It leaves
// broken_ alone.
HRESULT LdapSession::failure(int ldapResult, const QString& what) const {
    const QString diagnostic = diagnosticOf(handle());
    QString text = QString::fromUtf8(ldap_err2string(ldapResult));
    if (!diagnostic.isEmpty())
        text += QStringLiteral(" (") + diagnostic + QLatin1Char(')');
    text += QStringLiteral(" [%1, %2]").arg(what, uri_);
    return fail(statusOf(ldapResult, diagnostic), text);
}

HRESULT LdapSession::requestFailure(int ldapResult, const QString& what) {
    if (connectionGone(ldapResult))
        broken_ = true;
    return failure(ldapResult, what);
}

LdapSession::~LdapSession() {
    forgetCredentials();
}

void LdapSession::forgetCredentials() {
    // explicit_bzero overwrites the bytes in a way the compiler may not optimise away, so the
    // password is not left in freed memory after clear().
    if (!password_.isEmpty())
        explicit_bzero(password_.data(), static_cast<size_t>(password_.size()));
    password_.clear();
    userName_.clear();
    ticket_.reset();  // destroys the login's ticket cache
}

// True only for a typed login after forgetCredentials, when no password and no ticket are left for
// a re-bind. A RunningAccount session never counts as gone.
bool LdapSession::storedLoginGone() const {
    return credentials_ == Credentials::Typed && password_.isEmpty() && !ticket_;
}

HRESULT LdapSession::open(const QString& uris, const QString& domain, Credentials credentials,
                          const QString& userName, const QString& password,
                          const DirectoryOptions& options, std::shared_ptr<LdapSession>& session) {
    // Reset first, so on any failure the caller holds no session.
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
    // A timeout of zero or less falls back to 15 s.
    s->timeoutSeconds_ = options.timeoutSeconds > 0 ? options.timeoutSeconds : 15;
    s->caFile_ = options.caFile.isEmpty() ? QString::fromLatin1(kSystemTrustStore) : options.caFile;
    if (credentials == Credentials::Typed) {
        s->userName_ = userName;
        s->password_ = password.toUtf8();
    }
    // The session is handed out only once connected. On failure `s` is destroyed here, and its
    // destructor wipes the password.
    const HRESULT hr = s->establish();
    if (hr != S_OK)
        return hr;
    session = std::move(s);
    return S_OK;
}

HRESULT LdapSession::establish() {
    // broken_ stays true unless a server connects, so after a failed establish the next
    // ensureConnected tries again.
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
        // connectTo clears tryNext when the failure would not change on another server, and an
        // abort ends the search at once.
        if (!tryNext || hr == E_ABORT)
            return hr;
        HRESULT status = S_OK;
        QString text;
        lastError(status, text);
        qCDebug(lcDirectory) << "domain" << domain_ << ":" << uri << "failed after"
                             << timer.elapsed() << "ms:" << text << "- trying the next one";
        // Silence and real refusals are kept apart. If dc1 times out and dc2 refuses the login,
        // dc2's status is returned; only when every server is silent is E_DS_SERVER_DOWN reported,
        // listing each one's text.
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
        // The zero timeout makes this a non-blocking check. Readable data alone does not count;
        // only a hang-up, reset or error flag marks the connection broken.
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            broken_ = true;
    }
    if (!broken_ && connection_)
        return S_OK;
    // A typed login whose credentials were dropped cannot bind again, so nothing is sent and the
    // user is told to log in.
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
        // The text of the refused attempt is quoted in the message to the user.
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
        // The zero timeout makes ldap_result only poll. The real waiting happens in waitForSocket,
        // so the deadline and the abort hook stay in charge.
        const int type = ldap_result(ld, msgid, LDAP_MSG_ONE, &now, &message);
        if (type > 0)
            return S_OK;
        if (message)
            ldap_msgfree(message);
        message = nullptr;
        // Codes meaning the connection is gone are reported as LDAP_SERVER_DOWN, so callers can
        // test for a single lost-connection status.
        if (type < 0) {
            int error = LDAP_SERVER_DOWN;
            ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &error);
            broken_ = true;
            return failure(connectionGone(error) ? LDAP_SERVER_DOWN : error, what);
        }
        const WaitResult w = waitForSocket(connection_->fd, POLLIN, deadline);
        if (w == WaitResult::Ready)
            continue;
        // Every outcome other than Ready abandons the request and marks the session broken, since
        // the connection may still carry the rest of the answer.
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
        // Any other result of waitForSocket counts as a lost connection.
        return failure(LDAP_SERVER_DOWN, what);
    }
}

HRESULT LdapSession::onceMoreIfLost(HRESULT failed, bool& retried,
                                    const std::function<HRESULT()>& attempt) {
    // Only a lost connection is repeated, and only while `retried` is false. PagedSearchStream
    // keeps one flag for start and next, so a whole listing is repeated at most once.
    if (failed != E_DS_SERVER_DOWN || retried)
        return failed;
    retried = true;
    qCDebug(lcDirectory) << "domain" << domain_ << ": the connection to" << uri_
                         << "was lost during an operation; once more on a new connection";
    // If the connection cannot be made again, that status is returned and the attempt is not run.
    HRESULT hr = ensureConnected();
    if (hr == S_OK)
        hr = attempt();
    return hr;
}

HRESULT LdapSession::runOnceMoreIfLost(const std::function<HRESULT()>& attempt) {
    // A fresh flag per call: each call repeats its attempt at most once.
    bool retried = false;
    return onceMoreIfLost(attempt(), retried, attempt);
}

}  // namespace qmad::adsi::module
