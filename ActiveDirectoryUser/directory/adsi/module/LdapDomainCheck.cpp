/*
 * Works out which domain a connected controller serves and compares it with the wanted domain_.
 * readRootDse runs first and sets baseDn_, and the later checks derive a DNS name from it.
 * confirmDomainBeforeBind runs before the bind and can only reject a controller. checkDomain runs
 * after the bind and fills dnsDomain_ and netbiosDomain_, which domainNames hands out. Every
 * rejection is E_NO_SUCH_DOMAIN, and on that status connectTo lets the next candidate be tried.
 */
#include "LdapEntries.h"
#include "LdapPing.h"
#include "LdapSession.h"
#include "LogCategories.h"
#include "ModuleState.h"

// Which domain a controller serves: its root DSE, the LDAP ping before any bind and the
// partitions container after it.

namespace qmad::adsi::module {

HRESULT LdapSession::readRootDse(QByteArray& configuration) {
    QHash<QByteArray, QByteArray> rootDse;
    // A base search of the empty DN reads the root DSE, and connectTo calls this before any bind.
    const HRESULT hr = searchOne("", LDAP_SCOPE_BASE, "(objectClass=*)",
                                 {"defaultNamingContext", "configurationNamingContext"}, rootDse);
    if (Failed(hr))
        return hr;
    baseDn_ = rootDse.value("defaultNamingContext");
    configuration = rootDse.value("configurationNamingContext");
    // A search that did not fail but gave no defaultNamingContext also ends here, so every later
    // check can rely on a non-empty baseDn_.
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
    // Example: domain_ "clinic.test." and base DN DC=clinic,DC=test give clinic.test on both
    // sides, so no ping is sent. A wanted NetBIOS name such as CLINIC differs and goes on to the
    // ping.
    if (dns.isEmpty() || wanted.compare(dns, Qt::CaseInsensitive) == 0)
        return S_OK;
    QHash<QByteArray, QByteArray> answer;
    const HRESULT hr = searchOne("", LDAP_SCOPE_BASE, ldapPingFilter(dns), {"Netlogon"}, answer);
    // A failed ping is given up on only when it broke the connection; otherwise it counts as no
    // answer.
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
        // Any other non-failure status leaves the NetBIOS name empty and keeps the DN-derived DNS
        // name. dnsRoot replaces that name only when it has a value.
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

// The NetBIOS name comes first, then the DNS name, and whichever is empty is left out.
QStringList LdapSession::domainNames() const {
    QStringList names;
    for (const QString& name : {netbiosDomain_, dnsDomain_})
        if (!name.isEmpty())
            names << name;
    return names;
}

}  // namespace qmad::adsi::module
