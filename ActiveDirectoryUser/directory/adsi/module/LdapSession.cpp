#include "LdapSession.h"

#include <sasl/sasl.h>
#include <string.h>

#include <QRegularExpression>
#include <cstring>

#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

// Debian's system trust store, used when no CA file is named (set explicitly so that no
// client configuration file decides what is trusted).
constexpr const char* kSystemTrustStore = "/etc/ssl/certs/ca-certificates.crt";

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
        case LDAP_AUTH_UNKNOWN:
            return E_LOGON_FAILURE;
        default:
            return E_FAIL;
    }
}

}  // namespace

HRESULT LdapSession::failure(int ldapResult, const QString& what) const {
    QString diagnostic;
    if (ld_) {
        char* message = nullptr;
        if (ldap_get_option(ld_, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message) == LDAP_OPT_SUCCESS &&
            message) {
            diagnostic = QString::fromUtf8(message);
            ldap_memfree(message);
        }
    }
    QString text = QString::fromUtf8(ldap_err2string(ldapResult));
    if (!diagnostic.isEmpty())
        text += QStringLiteral(" (") + diagnostic + QLatin1Char(')');
    text += QStringLiteral(" [%1, %2]").arg(what, uri_);
    return fail(statusOf(ldapResult, diagnostic), text);
}

HRESULT LdapSession::tlsFailure(int ldapResult, const QString& what) const {
    QString diagnostic;
    char* message = nullptr;
    if (ldap_get_option(ld_, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message) == LDAP_OPT_SUCCESS &&
        message) {
        diagnostic = QString::fromUtf8(message);
        ldap_memfree(message);
    }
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
    if (ld_)
        ldap_unbind_ext_s(ld_, nullptr, nullptr);
}

HRESULT LdapSession::open(const QString& uri, const QString& domain, Credentials credentials,
                          const QString& userName, const QString& password,
                          const DirectoryOptions& options, std::shared_ptr<LdapSession>& session) {
    session.reset();
    std::shared_ptr<LdapSession> s(new LdapSession);
    s->uri_ = uri;
    s->timeoutSeconds_ = options.timeoutSeconds > 0 ? options.timeoutSeconds : 15;
    HRESULT hr = s->connect(options);
    if (hr != S_OK)
        return hr;
    hr = credentials == Credentials::RunningAccount ? s->bindKerberos()
                                                    : s->bindSimple(userName, password, domain);
    if (hr != S_OK)
        return hr;
    hr = s->checkDomain(domain);
    if (hr != S_OK)
        return hr;
    session = std::move(s);
    return S_OK;
}

HRESULT LdapSession::connect(const DirectoryOptions& options) {
    const QByteArray uri = uri_.toUtf8();
    if (!uri.startsWith("ldap://") && !uri.startsWith("ldaps://"))
        return fail(
            E_ADS_BAD_PATHNAME,
            QStringLiteral("Not an LDAP server address: %1 (ldap:// or ldaps://)").arg(uri_));
    int rc = ldap_initialize(&ld_, uri.constData());
    if (rc != LDAP_SUCCESS)
        return failure(rc, QStringLiteral("connect"));

    const int version = LDAP_VERSION3;
    ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version);
    // Active Directory refers to its DNS name; chasing would bind anonymously elsewhere.
    ldap_set_option(ld_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    timeval timeout{timeoutSeconds_, 0};
    ldap_set_option(ld_, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(ld_, LDAP_OPT_TIMEOUT, &timeout);
    // No reverse lookup of the server's name for Kerberos: the service is ldap/<host as given>.
    ldap_set_option(ld_, LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON);

    const QByteArray caFile =
        options.caFile.isEmpty() ? QByteArray(kSystemTrustStore) : options.caFile.toLocal8Bit();
    caFile_ = QString::fromLocal8Bit(caFile);
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    const int newContext = 0;
    if (ldap_set_option(ld_, LDAP_OPT_X_TLS_CACERTFILE, caFile.constData()) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld_, LDAP_OPT_X_TLS_CACERTDIR, nullptr) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld_, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld_, LDAP_OPT_X_TLS_NEWCTX, &newContext) != LDAP_OPT_SUCCESS)
        return fail(E_CERT_UNTRUSTED, QStringLiteral("Cannot set up TLS with the CA file %1")
                                          .arg(QString::fromLocal8Bit(caFile)));
    return S_OK;
}

HRESULT LdapSession::bindKerberos() {
    // On plain LDAP the Kerberos layer signs and seals; inside TLS it must not add its own.
    const bool tls = uri_.startsWith(QLatin1String("ldaps://"));
    if (tls) {
        const int rc = ldap_connect(ld_);
        if (rc != LDAP_SUCCESS)
            return tlsFailure(rc, QStringLiteral("TLS connect"));
    }
    const char* properties = tls ? "minssf=0,maxssf=0" : "minssf=56";
    ldap_set_option(ld_, LDAP_OPT_X_SASL_SECPROPS, properties);
    countBind();
    const int rc = ldap_sasl_interactive_bind_s(ld_, nullptr, "GSSAPI", nullptr, nullptr,
                                                LDAP_SASL_QUIET, saslInteract, nullptr);
    if (rc != LDAP_SUCCESS)
        return failure(rc, QStringLiteral("Kerberos bind"));
    return S_OK;
}

HRESULT LdapSession::bindSimple(const QString& userName, const QString& password,
                                const QString& domain) {
    // An empty password would make an unauthenticated bind, which "succeeds" anonymously.
    if (password.isEmpty() || userName.isEmpty())
        return fail(E_LOGON_FAILURE, QStringLiteral("The user name or password is incorrect "
                                                    "(empty user name or password) [%1]")
                                         .arg(uri_));
    int rc = LDAP_SUCCESS;
    if (uri_.startsWith(QLatin1String("ldap://"))) {
        countOperation();
        rc = ldap_start_tls_s(ld_, nullptr, nullptr);
        if (rc != LDAP_SUCCESS)
            return tlsFailure(rc, QStringLiteral("StartTLS"));
    } else {
        rc = ldap_connect(ld_);
        if (rc != LDAP_SUCCESS)
            return tlsFailure(rc, QStringLiteral("TLS connect"));
    }
    // The password goes out only inside a verified TLS channel.
    if (!ldap_tls_inplace(ld_))
        return fail(E_DS_STRONG_AUTH_REQUIRED,
                    QStringLiteral("No TLS channel to %1: the password is not sent.").arg(uri_));

    // A bare user name belongs to the domain of the path.
    QString who = userName;
    QString userDomain = domain;
    if (userDomain.endsWith(QLatin1Char('.')))
        userDomain.chop(1);
    if (!who.contains(QLatin1Char('\\')) && !who.contains(QLatin1Char('@')))
        who = userDomain.contains(QLatin1Char('.')) ? who + QLatin1Char('@') + userDomain
                                                    : userDomain + QLatin1Char('\\') + who;
    const QByteArray dn = who.toUtf8();
    QByteArray secret = password.toUtf8();
    berval credentials{static_cast<ber_len_t>(secret.size()), secret.data()};
    countBind();
    rc = ldap_sasl_bind_s(ld_, dn.constData(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr,
                          nullptr);
    explicit_bzero(secret.data(), static_cast<size_t>(secret.size()));
    if (rc != LDAP_SUCCESS)
        return failure(rc, QStringLiteral("bind as %1").arg(who));
    return S_OK;
}

HRESULT LdapSession::searchOne(const QByteArray& base, int scope, const QByteArray& filter,
                               const QList<QByteArray>& attributes,
                               QHash<QByteArray, QByteArray>& values) {
    values.clear();
    QVector<char*> names;
    for (const QByteArray& a : attributes)
        names.append(const_cast<char*>(a.constData()));
    names.append(nullptr);
    timeval timeout{timeoutSeconds_, 0};
    LDAPMessage* result = nullptr;
    countSearchPage(false);
    const int rc = ldap_search_ext_s(ld_, base.constData(), scope, filter.constData(), names.data(),
                                     0, nullptr, nullptr, &timeout, 2, &result);
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
        if (result)
            ldap_msgfree(result);
        return failure(rc, QStringLiteral("search %1").arg(QString::fromUtf8(base)));
    }
    LDAPMessage* entry = ldap_first_entry(ld_, result);
    if (entry) {
        countEntry();
        for (const QByteArray& a : attributes)
            values.insert(a, firstValue(ld_, entry, a.constData()));
    }
    ldap_msgfree(result);
    return entry ? S_OK : S_FALSE;
}

HRESULT LdapSession::checkDomain(const QString& domain) {
    QHash<QByteArray, QByteArray> rootDse;
    HRESULT hr = searchOne("", LDAP_SCOPE_BASE, "(objectClass=*)",
                           {"defaultNamingContext", "configurationNamingContext"}, rootDse);
    if (Failed(hr))
        return hr;
    baseDn_ = rootDse.value("defaultNamingContext");
    const QByteArray configuration = rootDse.value("configurationNamingContext");
    if (baseDn_.isEmpty())
        return fail(E_NO_SUCH_DOMAIN,
                    QStringLiteral("The server %1 names no domain in its root DSE.").arg(uri_));

    // DNS name from the domain's DN; the NetBIOS name from its cross reference.
    QStringList labels;
    for (const QString& rdn : QString::fromUtf8(baseDn_).split(QLatin1Char(',')))
        if (rdn.trimmed().startsWith(QLatin1String("DC="), Qt::CaseInsensitive))
            labels << rdn.trimmed().mid(3);
    dnsDomain_ = labels.join(QLatin1Char('.'));
    if (!configuration.isEmpty()) {
        QHash<QByteArray, QByteArray> crossRef;
        hr = searchOne("CN=Partitions," + configuration, LDAP_SCOPE_ONELEVEL,
                       "(&(objectClass=crossRef)(nCName=" + escapedFilterValue(baseDn_) + "))",
                       {"nETBIOSName", "dnsRoot"}, crossRef);
        if (hr == S_OK) {
            netbiosDomain_ = QString::fromUtf8(crossRef.value("nETBIOSName"));
            if (!crossRef.value("dnsRoot").isEmpty())
                dnsDomain_ = QString::fromUtf8(crossRef.value("dnsRoot"));
        }
    }
    QString wanted = domain;
    if (wanted.endsWith(QLatin1Char('.')))
        wanted.chop(1);
    const bool served =
        (!netbiosDomain_.isEmpty() && wanted.compare(netbiosDomain_, Qt::CaseInsensitive) == 0) ||
        (!dnsDomain_.isEmpty() && wanted.compare(dnsDomain_, Qt::CaseInsensitive) == 0);
    if (!served)
        return fail(E_NO_SUCH_DOMAIN,
                    QStringLiteral("The directory at %1 serves the domain %2 (%3), not %4.")
                        .arg(uri_, dnsDomain_, netbiosDomain_, domain));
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
    QVector<char*> names;
    const QList<QByteArray> attributes = accountAttributes(all);
    for (const QByteArray& a : attributes)
        names.append(const_cast<char*>(a.constData()));
    names.append(nullptr);
    timeval timeout{timeoutSeconds_, 0};
    LDAPMessage* result = nullptr;
    countSearchPage(false);
    const int rc =
        ldap_search_ext_s(ld_, baseDn_.constData(), LDAP_SCOPE_SUBTREE, filter.constData(),
                          names.data(), 0, nullptr, nullptr, &timeout, 2, &result);
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
        if (result)
            ldap_msgfree(result);
        return failure(rc, QStringLiteral("look up %1").arg(name));
    }
    if (LDAPMessage* m = ldap_first_entry(ld_, result)) {
        countEntry();
        entry = entryFromMessage(ld_, m);
    }
    ldap_msgfree(result);
    if (!entry)
        return S_FALSE;
    remember(entry);
    return S_OK;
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
