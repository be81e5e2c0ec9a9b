#include <arpa/inet.h>
#include <string.h>
#include <sys/socket.h>

#include "DnsLocator.h"
#include "KerberosTicket.h"
#include "LdapEntries.h"
#include "LdapSession.h"
#include "LogCategories.h"
#include "ModuleState.h"

// A login with typed credentials: the password goes to the domain's KDC (as the key of the
// Kerberos pre-authentication) and never to a directory server, unless Kerberos cannot be
// used at all; then a simple bind inside verified TLS, to a server of the domain only.

namespace qmad::adsi::module {

namespace {

// The KDC of the controller that answered (every Active Directory controller is one), as
// "address:88" for the private Kerberos configuration.
QStringList kdcOfPeer(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
        return {QStringLiteral("%1:88").arg(QString::fromLatin1(text))};
    }
    if (peer.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
        return {QStringLiteral("[%1]:88").arg(QString::fromLatin1(text))};
    }
    return {};
}

// One exchange with the KDC on a helper thread, the wait hook asked meanwhile. The ticket and
// the copy of the password belong to the step, which may outlive an abandoned wait.
struct TicketStep {
    KerberosTicket::Result result;
    QByteArray password;
    ~TicketStep() {
        if (!password.isEmpty())
            explicit_bzero(password.data(), size_t(password.size()));
    }
};

}  // namespace

HRESULT LdapSession::bindTyped(const QString& host) {
    const QString realm = dnsNameOfDn(baseDn_).toUpper();
    const Deadline deadline(timeoutMs());
    const auto waitFailure = [&](WaitResult w, const QString& what) {
        broken_ = true;
        if (w == WaitResult::Aborted)
            return fail(E_ABORT,
                        QStringLiteral("Stopped while waiting for %1 [%2].").arg(what, uri_));
        return fail(E_DS_TIMELIMIT_EXCEEDED,
                    QStringLiteral("The domain's KDC did not answer within %1 s [%2, %3].")
                        .arg(timeoutSeconds_)
                        .arg(what, uri_));
    };
    KerberosTicket::Result kerberos;  // why Kerberos could not be used, when it could not
    if (!ticket_ || ticket_->realm() != realm) {
        ticket_.reset();
        // Never an empty password: the KDC would count it as a bad one.
        if (password_.isEmpty())
            return fail(E_LOGON_FAILURE,
                        QStringLiteral("The login has ended; log in again [%1].").arg(uri_));
        // The realm's KDCs as DNS names them, then the controller that answered.
        QStringList kdcs;
        const HRESULT located = locateKdcs(realm, options_, deadline, kdcs);
        if (located == E_ABORT)
            return located;
        for (const QString& kdc : kdcOfPeer(connection_->fd))
            if (!kdcs.contains(kdc))
                kdcs << kdc;
        auto ticket = std::make_shared<KerberosTicket>(realm, kdcs, timeoutSeconds_);
        auto step = std::make_shared<TicketStep>();
        step->password = QByteArray(password_.constData(), password_.size());
        const QString user = userName_;
        const WaitResult w = runInterruptible(
            [step, ticket, user] {
                step->result = ticket->obtain(user, step->password);
                explicit_bzero(step->password.data(), size_t(step->password.size()));
            },
            {}, deadline);
        if (w != WaitResult::Ready)
            return waitFailure(w, QStringLiteral("Kerberos login"));
        kerberos = step->result;
        if (kerberos.outcome == KerberosTicket::Outcome::Refused)
            return fail(kerberos.status, kerberos.text);
        if (kerberos.outcome == KerberosTicket::Outcome::Issued)
            ticket_ = ticket;
    }
    if (ticket_) {
        auto step = std::make_shared<TicketStep>();
        auto ticket = ticket_;
        const WaitResult w = runInterruptible(
            [step, ticket, host] { step->result = ticket->serviceTicket(host); }, {}, deadline);
        if (w != WaitResult::Ready)
            return waitFailure(w, QStringLiteral("Kerberos service ticket"));
        kerberos = step->result;
        if (kerberos.outcome == KerberosTicket::Outcome::Refused)
            return fail(kerberos.status, kerberos.text);
        if (kerberos.outcome == KerberosTicket::Outcome::Issued) {
            // The ticket serves every later bind of this login: the password is not kept.
            if (!password_.isEmpty())
                explicit_bzero(password_.data(), size_t(password_.size()));
            password_.clear();
            qCDebug(lcDirectory) << "domain" << domain_ << ": Kerberos login as"
                                 << KerberosTicket::principalOf(userName_, realm) << "at" << uri_;
            return bindKerberos(ticket_->cacheName());
        }
    }
    // Kerberos cannot be used with this server: the password itself would go to it.
    if (!passwordMayGoTo(domain_, host, options_))
        return fail(E_SERVER_OUTSIDE_DOMAIN,
                    QStringLiteral("The server %1 is not inside the domain %2's DNS name and not "
                                   "named in its Server setting: the password was not sent "
                                   "(Kerberos: %3) [%4]")
                        .arg(host, domain_, kerberos.text, uri_));
    if (password_.isEmpty())
        return fail(E_LOGON_FAILURE,
                    QStringLiteral("The login has ended; log in again [%1].").arg(uri_));
    qCDebug(lcDirectory) << "domain" << domain_ << ": Kerberos cannot be used with" << uri_ << "("
                         << kerberos.text << "); simple bind inside TLS";
    return bindSimple();
}

}  // namespace qmad::adsi::module
