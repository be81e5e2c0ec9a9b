/*
 * Finds directory servers and KDCs for a domain through DNS SRV records, and turns host names into
 * socket addresses. Each DNS query runs on a helper thread through runInterruptible with its own
 * resolver state, so a stopped wait comes back as E_ABORT. Servers come first from the configured
 * Server setting. Failing that, they come from site and domain SRV records, ordered by priority
 * and then by weighted random choice. For a NetBIOS name, the machine's search domains and
 * Kerberos realm are tried last. passwordMayGoTo decides whether a host belongs to a domain
 * closely enough to receive a password.
 */
#include "DnsLocator.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <krb5.h>
#include <ldap.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "LogCategories.h"
#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

// A private resolver state, pointed at the configured name server when there is one.
class Resolver {
public:
    // res_ninit fills the state from the system configuration. A configured name server replaces
    // the whole server list with that one IPv4 address on port 53, and ok() is false when the
    // setting is not an IPv4 literal.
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
        // Two seconds per try and a single retry limit how long an unanswering server can hold up
        // a lookup.
        state_.retrans = 2;
        state_.retry = 1;
    }
    ~Resolver() { res_nclose(&state_); }
    bool ok() const { return ok_; }

    int query(const QByteArray& name, int type, unsigned char* answer, int size) {
        return res_nquery(&state_, name.constData(), ns_c_in, type, answer, size);
    }

    // The list comes from the system configuration read by res_ninit. It ends at the first null
    // entry or at MAXDNSRCH.
    QStringList searchDomains() const {
        QStringList domains;
        for (int i = 0; i < MAXDNSRCH && state_.dnsrch[i]; ++i)
            domains << QString::fromLatin1(state_.dnsrch[i]);
        return domains;
    }

private:
    struct __res_state state_;
    bool ok_ = false;
};

// At least the largest size a DNS message can have, so a full answer fits.
constexpr int kAnswerSize = 65536;

// One DNS query on a helper thread, so that the wait hook is asked while it runs. The answer
// is empty when there is none (or the wait was stopped: then `aborted`).
struct DnsQuery {
    QByteArray answer;
    bool aborted = false;
};

// The lambda copies the server, the name and the type, so it owns its inputs on the helper thread.
// A failing resolver or an empty answer gives an empty QByteArray, and the wait gives up after 10
// seconds.
DnsQuery runQuery(const QString& nameServer, const QByteArray& name, int type) {
    DnsQuery result;
    // The resolver gives up by itself after a few seconds (2 s, one retry).
    const WaitResult r = runInterruptible(
        [nameServer, name, type] {
            Resolver resolver(nameServer);
            if (!resolver.ok())
                return QByteArray();
            QByteArray buffer(kAnswerSize, Qt::Uninitialized);
            const int length = resolver.query(
                name, type, reinterpret_cast<unsigned char*>(buffer.data()), kAnswerSize);
            return length > 0 ? buffer.left(length) : QByteArray();
        },
        {}, Deadline(10000), result.answer);
    // Only a stopped wait sets `aborted`; any other ending leaves the answer as runInterruptible
    // set it.
    result.aborted = r == WaitResult::Aborted;
    return result;
}

// Reads the SRV records of the answer section. Records that fail to parse, records of other types
// and targets of "." are skipped rather than failing the whole answer.
QVector<ServiceRecord> parseServiceRecords(const QByteArray& answer) {
    QVector<ServiceRecord> records;
    ns_msg message;
    const auto* base = reinterpret_cast<const unsigned char*>(answer.constData());
    if (answer.isEmpty() || ns_initparse(base, static_cast<int>(answer.size()), &message) != 0)
        return records;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr rr;
        // SRV data is three 16-bit fields (priority, weight, port) followed by the target name. At
        // least 7 bytes are needed: six for the fields and one for the shortest name.
        if (ns_parserr(&message, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_srv ||
            ns_rr_rdlen(rr) < 7)
            continue;
        const unsigned char* data = ns_rr_rdata(rr);
        ServiceRecord record;
        record.priority = ns_get16(data);
        record.weight = ns_get16(data + 2);
        record.port = ns_get16(data + 4);
        char target[NS_MAXDNAME];
        // dn_expand may follow compression pointers anywhere in the message, so it is given the
        // message's base and end rather than just the record data.
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 6, target, sizeof target) <
            0)
            continue;
        record.target = target;
        if (!record.target.isEmpty() && record.target != ".")
            records.append(record);
    }
    return records;
}

// Collects the dotted text of each A record in the answer section whose data is 4 bytes long;
// everything else is ignored.
QVector<QByteArray> parseAddresses(const QByteArray& answer) {
    QVector<QByteArray> addresses;
    ns_msg message;
    const auto* base = reinterpret_cast<const unsigned char*>(answer.constData());
    if (answer.isEmpty() || ns_initparse(base, static_cast<int>(answer.size()), &message) != 0)
        return addresses;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) == 0 && ns_rr_type(rr) == ns_t_a &&
            ns_rr_rdlen(rr) == 4) {
            char text[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, ns_rr_rdata(rr), text, sizeof text))
                addresses.append(text);
        }
    }
    return addresses;
}

// Accepts 1 to 253 characters of dot-separated labels, each starting with a letter or digit and at
// most 63 characters long. "corp.example.com" passes; "-a", "a_b" and "example.com." (empty last
// label) fail.
bool isDnsName(const QString& name) {
    static const QRegularExpression dnsName(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*$"));
    return dnsName.match(name).hasMatch();
}

QString uriOf(const ServiceRecord& record) {
    QByteArray host = record.target;
    if (host.endsWith('.'))
        host.chop(1);
    const QString scheme = record.port == 636 ? QStringLiteral("ldaps") : QStringLiteral("ldap");
    return QStringLiteral("%1://%2:%3").arg(scheme, QString::fromLatin1(host)).arg(record.port);
}

// Returns empty when Kerberos cannot be initialised or has no default realm. The realm string and
// the context are freed on each path that obtained them.
QString defaultKerberosRealm() {
    krb5_context context = nullptr;
    if (krb5_init_context(&context) != 0)
        return {};
    QString realm;
    char* name = nullptr;
    if (krb5_get_default_realm(context, &name) == 0 && name) {
        realm = QString::fromUtf8(name);
        krb5_free_default_realm(context, name);
    }
    krb5_free_context(context);
    return realm;
}

// The SRV-located servers of one DNS domain, site records first. False when the wait was
// stopped.
bool serversOfDnsDomain(const QString& dnsDomain, const DirectoryOptions& options,
                        QStringList& uris) {
    // The bound is inclusive, so random(40) returns a value from 0 to 40.
    std::random_device seed;
    std::mt19937 generator(seed());
    const auto random = [&generator](int bound) {
        return std::uniform_int_distribution<int>(0, bound)(generator);
    };
    QStringList names;
    const QByteArray domain = dnsDomain.toLower().toLatin1();
    // A site that fails isDnsName is skipped, so only the domain-wide record is queried.
    if (!options.site.isEmpty() && isDnsName(options.site))
        names << QStringLiteral("_ldap._tcp.%1._sites.dc._msdcs.%2")
                     .arg(options.site, QString::fromLatin1(domain));
    // The domain-wide query follows the site query, and both results are merged without
    // duplicates, site servers first.
    names << QStringLiteral("_ldap._tcp.dc._msdcs.%1").arg(QString::fromLatin1(domain));
    for (const QString& name : names) {
        const DnsQuery q = runQuery(options.dnsServer, name.toLatin1(), ns_t_srv);
        // An empty answer adds nothing; only a stopped wait ends the search early.
        if (q.aborted)
            return false;
        const QVector<ServiceRecord> ordered =
            orderServiceRecords(parseServiceRecords(q.answer), random);
        QStringList found;
        for (const ServiceRecord& r : ordered) {
            const QString uri = uriOf(r);
            found << QStringLiteral("%1 (priority %2, weight %3)")
                         .arg(uri)
                         .arg(r.priority)
                         .arg(r.weight);
            if (!uris.contains(uri))
                uris << uri;
        }
        qCDebug(lcDirectory) << "SRV" << name << "->"
                             << (found.isEmpty() ? QStringLiteral("no records")
                                                 : found.join(QStringLiteral(", ")));
    }
    return true;
}

}  // namespace

// Sorts stably by priority. Within each priority, records are drawn one at a time with a chance
// that grows with weight. Weight-0 records are put first so that a draw of 0 can still pick them.
QVector<ServiceRecord> orderServiceRecords(QVector<ServiceRecord> records,
                                           const std::function<int(int bound)>& random) {
    std::stable_sort(
        records.begin(), records.end(),
        [](const ServiceRecord& a, const ServiceRecord& b) { return a.priority < b.priority; });
    QVector<ServiceRecord> ordered;
    qsizetype begin = 0;
    while (begin < records.size()) {
        qsizetype end = begin;
        while (end < records.size() && records[end].priority == records[begin].priority)
            ++end;
        // Weight 0 first, then pick by running sums until the priority is used up.
        QVector<ServiceRecord> group(records.begin() + begin, records.begin() + end);
        std::stable_partition(group.begin(), group.end(),
                              [](const ServiceRecord& r) { return r.weight == 0; });
        while (!group.isEmpty()) {
            int total = 0;
            for (const ServiceRecord& r : group)
                total += r.weight;
            // For example, with weights 0, 10 and 30 the total is 40 and the pick is 0 to 40. Pick
            // 0 takes the weight-0 record (running sum 0), pick 5 the weight-10 record (running
            // sum 10), and pick 25 the weight-30 record (running sum 40). The chosen record is
            // removed and the draw repeats with the rest.
            const int pick = random(total);
            int running = 0;
            // Starts at the last record so that one is chosen even if no running sum reaches the
            // pick. When all weights are 0, total and pick are 0 and the first record is taken
            // each time, keeping the sorted order.
            qsizetype chosen = group.size() - 1;
            for (qsizetype i = 0; i < group.size(); ++i) {
                running += group[i].weight;
                if (running >= pick) {
                    chosen = i;
                    break;
                }
            }
            ordered.append(group.takeAt(chosen));
        }
        begin = end;
    }
    return ordered;
}

// A configured Server entry wins outright, and no DNS query is made then. It is looked up by the
// upper-cased name without its trailing dot and split on spaces; for example, "corp.example.com."
// uses the "CORP.EXAMPLE.COM" entry.
HRESULT locateDomainServers(const QString& domain, const DirectoryOptions& options,
                            QStringList& uris) {
    uris.clear();
    QString name = domain;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const QString configured = options.servers.value(name.toUpper());
    if (!configured.isEmpty()) {
        uris = configured.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        qCDebug(lcDirectory) << "domain" << domain << ": the Server setting names" << uris;
        return S_OK;
    }

    const QString notFound = QStringLiteral(
        "The specified domain either does not exist or could not be contacted (%1).");
    // Only a plain DNS name goes into a query.
    if (!isDnsName(name))
        return fail(E_NO_SUCH_DOMAIN, notFound.arg(QStringLiteral("not a DNS name")));
    const auto aborted = [] {
        return fail(E_ABORT, QStringLiteral("Locating the domain controller was stopped."));
    };
    // SRV records of the name itself are tried first; servers found there are returned without the
    // NetBIOS fallback.
    if (!serversOfDnsDomain(name, options, uris))
        return aborted();
    if (!uris.isEmpty())
        return S_OK;

    // A NetBIOS domain name: the DNS domains this machine belongs to are the candidates.
    QStringList candidates;
    // A name without a dot, such as "CORP", falls back to each resolver search domain and the
    // lower-cased default Kerberos realm, with duplicates dropped. Every candidate's servers are
    // merged into `uris`.
    if (!name.contains(QLatin1Char('.'))) {
        Resolver resolver(QString{});
        if (resolver.ok())
            candidates << resolver.searchDomains();
        const QString realm = defaultKerberosRealm();
        if (!realm.isEmpty())
            candidates << realm.toLower();
        candidates.removeDuplicates();
        for (const QString& candidate : std::as_const(candidates))
            if (isDnsName(candidate) && !serversOfDnsDomain(candidate, options, uris))
                return aborted();
        qCDebug(lcDirectory) << "domain" << domain << "is no DNS domain; candidates" << candidates
                             << "->" << uris;
    }
    // The message names the record that was looked for and, for a NetBIOS name, the candidates
    // that were tried.
    if (uris.isEmpty())
        return fail(
            E_NO_SUCH_DOMAIN,
            notFound.arg(candidates.isEmpty()
                             ? QStringLiteral("no _ldap._tcp.dc._msdcs.%1 record").arg(name)
                             : QStringLiteral("no _ldap._tcp.dc._msdcs.%1 record, nor one of %2")
                                   .arg(name, candidates.join(QStringLiteral(", ")))));
    return S_OK;
}

// A realm that is not a DNS name yields S_OK with no KDCs. Otherwise each _kerberos._tcp SRV
// target is resolved and written without duplicates as "addr:port", or as "[addr]:port" for IPv6.
HRESULT locateKdcs(const QString& realm, const DirectoryOptions& options, const Deadline& deadline,
                   QStringList& kdcs) {
    kdcs.clear();
    const QString domain = realm.toLower();
    if (!isDnsName(domain))
        return S_OK;
    const DnsQuery q = runQuery(options.dnsServer, "_kerberos._tcp." + domain.toLatin1(), ns_t_srv);
    if (q.aborted)
        return fail(E_ABORT, QStringLiteral("Locating the KDC was stopped."));
    std::random_device seed;
    std::mt19937 generator(seed());
    const auto random = [&generator](int bound) {
        return std::uniform_int_distribution<int>(0, bound)(generator);
    };
    for (const ServiceRecord& r : orderServiceRecords(parseServiceRecords(q.answer), random)) {
        QByteArray host = r.target;
        if (host.endsWith('.'))
            host.chop(1);
        QVector<ServerAddress> addresses;
        const HRESULT hr =
            resolveServerAddresses(QString::fromLatin1(host), r.port, options, deadline, addresses);
        // Only a stopped lookup ends the whole search; a target that cannot be resolved is
        // skipped.
        if (hr == E_ABORT)
            return hr;
        for (const ServerAddress& a : std::as_const(addresses)) {
            const QString kdc = a.address.ss_family == AF_INET6
                                    ? QStringLiteral("[%1]:%2").arg(a.text).arg(r.port)
                                    : QStringLiteral("%1:%2").arg(a.text).arg(r.port);
            if (!kdcs.contains(kdc))
                kdcs << kdc;
        }
    }
    qCDebug(lcDirectory) << "SRV _kerberos._tcp." << domain << "->" << kdcs;
    return S_OK;
}

// True when the domain's Server setting names the host, or when the domain is a dotted DNS name
// and the host is that name or lies below it. Trailing dots and case are ignored in both checks.
bool passwordMayGoTo(const QString& domain, const QString& host, const DirectoryOptions& options) {
    QString name = domain;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    QString server = host;
    if (server.endsWith(QLatin1Char('.')))
        server.chop(1);
    if (server.isEmpty())
        return false;
    const QStringList configured =
        options.servers.value(name.toUpper()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Server entries are LDAP URLs. Only their host part is compared, and entries that do not
    // parse are skipped.
    for (const QString& uri : configured) {
        LDAPURLDesc* url = nullptr;
        if (ldap_url_parse(uri.toUtf8().constData(), &url) != LDAP_URL_SUCCESS)
            continue;
        const QString named = url->lud_host ? QString::fromUtf8(url->lud_host) : QString();
        ldap_free_urldesc(url);
        if (named.compare(server, Qt::CaseInsensitive) == 0)
            return true;
    }
    // A NetBIOS name has no suffix rule, so only the Server setting can allow a host for it.
    if (!name.contains(QLatin1Char('.')) || !isDnsName(name) || !isDnsName(server))
        return false;
    // For example, domain "corp.example.com" allows "dc1.corp.example.com" but not
    // "xcorp.example.com", because the suffix must begin with a dot.
    return server.compare(name, Qt::CaseInsensitive) == 0 ||
           server.endsWith(QLatin1Char('.') + name, Qt::CaseInsensitive);
}

// Joins all located servers into one space-separated string, the same form the Server setting
// uses, and returns the lookup status unchanged.
HRESULT locateDomainServer(const QString& domain, const DirectoryOptions& options, QString& uri) {
    QStringList uris;
    const HRESULT hr = locateDomainServers(domain, options, uris);
    uri = uris.join(QLatin1Char(' '));
    return hr;
}

// Tries, in order: an IPv4 literal, an IPv6 literal with brackets removed, an A query at the
// configured name server, then getaddrinfo on a helper thread bounded by `deadline`. Each address
// found gets the given port and its printable text.
HRESULT resolveServerAddresses(const QString& host, int port, const DirectoryOptions& options,
                               const Deadline& deadline, QVector<ServerAddress>& addresses) {
    addresses.clear();
    // Copies `length` bytes of the socket address, then renders the address field as text,
    // choosing the IPv4 or IPv6 field by family.
    const auto add = [&](const sockaddr* address, socklen_t length) {
        ServerAddress a;
        std::memcpy(&a.address, address, length);
        a.length = length;
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw =
            address->sa_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                : static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
        inet_ntop(address->sa_family, raw, text, sizeof text);
        a.text = QString::fromLatin1(text);
        addresses.append(a);
    };
    // An address literal needs no lookup.
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const QByteArray name = host.toLatin1();
    if (inet_pton(AF_INET, name.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<uint16_t>(port));
        add(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
        return S_OK;
    }
    QString bracketless = host;
    bracketless.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    if (inet_pton(AF_INET6, bracketless.toLatin1().constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<uint16_t>(port));
        add(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
        return S_OK;
    }
    // Anything that is not a literal must be a DNS host name before it reaches a resolver.
    if (!isDnsName(host))
        return fail(E_DS_SERVER_DOWN,
                    QStringLiteral("The server name %1 is no DNS host name.").arg(host));
    // The configured name server knows the domain's names; the system's resolver may not.
    if (!options.dnsServer.isEmpty()) {
        const DnsQuery q = runQuery(options.dnsServer, name, ns_t_a);
        if (q.aborted)
            return fail(E_ABORT, QStringLiteral("Looking up %1 was stopped.").arg(host));
        for (const QByteArray& text : parseAddresses(q.answer)) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            if (inet_pton(AF_INET, text.constData(), &a.sin_addr) == 1)
                add(reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        if (!addresses.isEmpty())
            return S_OK;
    }
    QVector<ServerAddress> found;
    // The lambda copies the name and the port. Its entries come back without text, so they go
    // through `add` afterwards to fill it in.
    const WaitResult r = runInterruptible(
        [name, port] {
            QVector<ServerAddress> addresses;
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* list = nullptr;
            if (getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints,
                            &list) != 0)
                return addresses;
            for (addrinfo* i = list; i; i = i->ai_next) {
                ServerAddress a;
                std::memcpy(&a.address, i->ai_addr, i->ai_addrlen);
                a.length = i->ai_addrlen;
                addresses.append(a);
            }
            freeaddrinfo(list);
            return addresses;
        },
        {}, deadline, found);
    // A wait that ends neither stopped nor ready, such as one past its deadline, adds no addresses
    // and leads to E_DS_SERVER_DOWN.
    if (r == WaitResult::Aborted)
        return fail(E_ABORT, QStringLiteral("Looking up %1 was stopped.").arg(host));
    if (r == WaitResult::Ready)
        for (const ServerAddress& a : std::as_const(found))
            add(reinterpret_cast<const sockaddr*>(&a.address), a.length);
    if (addresses.isEmpty())
        return fail(E_DS_SERVER_DOWN,
                    QStringLiteral("The server name %1 has no address.").arg(host));
    return S_OK;
}

}  // namespace qmad::adsi::module
