#pragma once

#include <sys/socket.h>

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "AdsStatus.h"
#include "DirectoryOptions.h"
#include "NetWait.h"

namespace qmad::adsi::module {

// Finds the directory servers of a domain, as domain members find their domain controllers,
// and gives them as LDAP URIs that name each server by its DNS host name, in the order to try
// them:
// - the `Server.<DOMAIN>` setting when there is one (for names DNS cannot resolve);
// - else the SRV records _ldap._tcp.<Site>._sites.dc._msdcs.<domain> (when a site is set)
//   and then _ldap._tcp.dc._msdcs.<domain>, each set by priority and, within a priority, in
//   weighted random order (RFC 2782);
// - a name that is no DNS domain (a NetBIOS domain name) is looked for in the DNS search
//   domains of the machine and its Kerberos default realm; the session checks afterwards
//   which of them the typed name is (nETBIOSName of its partitions container).
HRESULT locateDomainServers(const QString& domain, const DirectoryOptions& options,
                            QStringList& uris);

// The same list joined by blanks, the form LdapSession::open takes.
HRESULT locateDomainServer(const QString& domain, const DirectoryOptions& options, QString& uri);

// Whether a simple bind may send a typed password to `host` as a controller of `domain`:
// only when the host is named in the domain's `Server.<DOMAIN>` setting, or its DNS name lies
// inside the domain's DNS name (a NetBIOS domain name has none: the setting must name it).
// What DNS or the server itself says proves nothing here.
bool passwordMayGoTo(const QString& domain, const QString& host, const DirectoryOptions& options);

// The KDCs of a Kerberos realm as "address:port", in the order to try them: the SRV records
// _kerberos._tcp.<realm> (from the DNSServer setting when there is one), their hosts'
// addresses looked up as the controllers' are. Empty when DNS names none. Honours the wait
// hook (E_ABORT).
HRESULT locateKdcs(const QString& realm, const DirectoryOptions& options, const Deadline& deadline,
                   QStringList& kdcs);

// One answer of a SRV query.
struct ServiceRecord {
    int priority = 0, weight = 0, port = 0;
    QByteArray target;
};
// RFC 2782 order: lowest priority first; within a priority, weighted random selection
// (`random` gives numbers in [0, bound]).
QVector<ServiceRecord> orderServiceRecords(QVector<ServiceRecord> records,
                                           const std::function<int(int bound)>& random);

// The addresses of a server for the socket only (TLS and Kerberos keep the host name): an
// address literal as it is, else the A records from the DNSServer setting, else the system's
// resolver. Honours the wait hook.
struct ServerAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    QString text;  // for messages and the log
};
HRESULT resolveServerAddresses(const QString& host, int port, const DirectoryOptions& options,
                               const Deadline& deadline, QVector<ServerAddress>& addresses);

}  // namespace qmad::adsi::module
