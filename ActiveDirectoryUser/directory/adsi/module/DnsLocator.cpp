#include "DnsLocator.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <QRegularExpression>
#include <QVector>
#include <algorithm>
#include <cstring>

#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

// A private resolver state, pointed at the configured name server when there is one.
class Resolver {
public:
    explicit Resolver(const QString& nameServer) {
        std::memset(&state_, 0, sizeof state_);
        ok_ = res_ninit(&state_) == 0;
        if (ok_ && !nameServer.isEmpty()) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(53);
            ok_ = inet_pton(AF_INET, nameServer.toLatin1().constData(), &address.sin_addr) == 1;
            state_.nscount = 1;
            state_.nsaddr_list[0] = address;
        }
        state_.retrans = 2;
        state_.retry = 1;
    }
    ~Resolver() { res_nclose(&state_); }
    bool ok() const { return ok_; }

    int query(const QByteArray& name, int type, unsigned char* answer, int size) {
        return res_nquery(&state_, name.constData(), ns_c_in, type, answer, size);
    }

private:
    struct __res_state state_;
    bool ok_ = false;
};

struct ServiceRecord {
    int priority = 0, weight = 0, port = 0;
    QByteArray target;
};

QVector<ServiceRecord> serviceRecords(Resolver& resolver, const QByteArray& name) {
    QVector<ServiceRecord> records;
    unsigned char answer[NS_PACKETSZ * 4];
    const int length = resolver.query(name, ns_t_srv, answer, sizeof answer);
    ns_msg message;
    if (length <= 0 || ns_initparse(answer, length, &message) != 0)
        return records;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_srv ||
            ns_rr_rdlen(rr) < 7)
            continue;
        const unsigned char* data = ns_rr_rdata(rr);
        ServiceRecord record;
        record.priority = ns_get16(data);
        record.weight = ns_get16(data + 2);
        record.port = ns_get16(data + 4);
        char target[NS_MAXDNAME];
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 6, target, sizeof target) <
            0)
            continue;
        record.target = target;
        if (!record.target.isEmpty() && record.target != ".")
            records.append(record);
    }
    return records;
}

QByteArray addressOf(Resolver& resolver, const QByteArray& host) {
    unsigned char answer[NS_PACKETSZ * 4];
    const int length = resolver.query(host, ns_t_a, answer, sizeof answer);
    ns_msg message;
    if (length <= 0 || ns_initparse(answer, length, &message) != 0)
        return {};
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) == 0 && ns_rr_type(rr) == ns_t_a &&
            ns_rr_rdlen(rr) == 4) {
            char text[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, ns_rr_rdata(rr), text, sizeof text))
                return text;
        }
    }
    return {};
}

}  // namespace

HRESULT locateDomainServer(const QString& domain, const DirectoryOptions& options, QString& uri) {
    QString name = domain;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    uri = options.servers.value(name.toUpper());
    if (!uri.isEmpty())
        return S_OK;

    // Only a plain DNS name goes into the query.
    static const QRegularExpression dnsName(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*$"));
    const QString notFound = QStringLiteral(
        "The specified domain either does not exist or could not be contacted (%1).");
    if (!dnsName.match(name).hasMatch())
        return fail(E_NO_SUCH_DOMAIN, notFound.arg(QStringLiteral("not a DNS name")));

    Resolver resolver(options.dnsServer);
    if (!resolver.ok())
        return fail(E_NO_SUCH_DOMAIN, notFound.arg(QStringLiteral("no name server")));
    QVector<ServiceRecord> records =
        serviceRecords(resolver, "_ldap._tcp.dc._msdcs." + name.toLower().toLatin1());
    if (records.isEmpty())
        return fail(E_NO_SUCH_DOMAIN,
                    notFound.arg(QStringLiteral("no _ldap._tcp.dc._msdcs.%1 record").arg(name)));
    // Lowest priority first, the heaviest of those.
    std::sort(records.begin(), records.end(), [](const ServiceRecord& a, const ServiceRecord& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
    });
    const ServiceRecord& best = records.first();
    QByteArray host = best.target;
    if (!options.dnsServer.isEmpty()) {
        // The system resolver does not know that name server's zone: connect by address.
        host = addressOf(resolver, best.target);
        if (host.isEmpty())
            return fail(
                E_NO_SUCH_DOMAIN,
                notFound.arg(
                    QStringLiteral("no address for %1").arg(QString::fromLatin1(best.target))));
    }
    const QString scheme = best.port == 636 ? QStringLiteral("ldaps") : QStringLiteral("ldap");
    uri = QStringLiteral("%1://%2:%3").arg(scheme, QString::fromLatin1(host)).arg(best.port);
    return S_OK;
}

}  // namespace qmad::adsi::module
