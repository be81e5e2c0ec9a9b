/*
 * Gets a Kerberos ticket-granting ticket with a typed password, and then an LDAP service ticket,
 * through a krb5 context whose whole configuration is an in-memory table. The constructor fills
 * ProfileData with the realm, the KDC list and the timeouts, and hands it to the profile library
 * through getValues and freeValues. obtain builds the client principal, asks for credentials into
 * a fresh MEMORY cache, and turns a failure into an HRESULT through isRefusal, ntStatusOf and
 * refusalStatus. serviceTicket works from the cache that obtain left in State. The destructor
 * frees that cache, the client principal and the context.
 */
#include "KerberosTicket.h"

#include <krb5.h>
#include <profile.h>
#include <string.h>

#include <QHash>
#include <cstdlib>
#include <cstring>

namespace qmad::adsi::module {

namespace {

// The private configuration: lookups answered from a table, nothing read from a file.
struct ProfileData {
    // Each key ends with a slash after every name, for example "libdefaults/default_realm/", which
    // is the form keyOf builds from a lookup.
    QHash<QByteArray, QList<QByteArray>> values;  // "section/name/..." -> values

    // The names array ends at a null pointer; {"realms", "R", "kdc", nullptr} gives
    // "realms/R/kdc/".
    static QByteArray keyOf(const char* const* names) {
        QByteArray key;
        for (; *names; ++names)
            key += QByteArray(*names) + '/';
        return key;
    }
};

// Answers a profile lookup with a calloc'd, null-terminated array of strdup'd copies, which the
// library later hands to freeValues. PROF_NO_RELATION tells the library the setting is not there.
long getValues(void* data, const char* const* names, char*** result) {
    const auto& table = static_cast<ProfileData*>(data)->values;
    const auto found = table.constFind(ProfileData::keyOf(names));
    if (found == table.constEnd())
        return PROF_NO_RELATION;
    // One slot more than there are values, left zero by calloc, so the array ends at a null
    // pointer.
    auto** list = static_cast<char**>(std::calloc(size_t(found->size()) + 1, sizeof(char*)));
    if (!list)
        return ENOMEM;
    for (qsizetype i = 0; i < found->size(); ++i)
        list[i] = ::strdup(found->at(i).constData());
    *result = list;
    return 0;
}

// Frees each string up to the terminating null, then the array; a null array frees nothing.
void freeValues(void*, char** values) {
    for (char** v = values; v && *v; ++v)
        std::free(*v);
    std::free(values);
}

// The NTSTATUS an Active Directory KDC puts into the error's data (PA-PW-SALT, as
// little-endian 32 bits) to say why it refused: the reason behind "credentials revoked".
// The data is a DER SEQUENCE OF PA-DATA { [1] type, [2] OCTET STRING value }.
std::uint32_t ntStatusOf(const krb5_data& eData) {
    const auto* p = reinterpret_cast<const unsigned char*>(eData.data);
    const auto* end = p + eData.length;
    // Reads one tag and length; false when it does not fit.
    const auto header = [&end](const unsigned char*& at, unsigned char& tag, size_t& length) {
        if (end - at < 2)
            return false;
        tag = *at++;
        length = *at++;
        if (length & 0x80) {
            const int bytes = length & 0x7f;
            if (bytes < 1 || bytes > 3 || end - at < bytes)
                return false;
            length = 0;
            for (int i = 0; i < bytes; ++i)
                length = (length << 8) | *at++;
        }
        return size_t(end - at) >= length;
    };
    unsigned char tag = 0;
    size_t length = 0;
    // Anything malformed or unexpected yields 0, which callers treat as "no status known".
    if (!header(p, tag, length) || tag != 0x30)
        return 0;
    // Narrows `end` to the outer SEQUENCE, so later headers cannot read past it.
    end = p + length;
    while (p < end) {
        if (!header(p, tag, length) || tag != 0x30)
            return 0;
        // `next` bounds this PA-DATA element, and the walk resumes there whatever its fields held.
        const unsigned char* next = p + length;
        long type = -1;
        QByteArray value;
        while (p < next) {
            unsigned char field = 0, inner = 0;
            size_t fieldLength = 0, innerLength = 0;
            if (!header(p, field, fieldLength))
                return 0;
            // Each field is a context tag ([1] or [2]) wrapping one universal value; `after` is
            // where the next field starts.
            const unsigned char* after = p + fieldLength;
            if (!header(p, inner, innerLength) || p + innerLength > after)
                return 0;
            // An INTEGER of at most 4 bytes, read big-endian; a longer one is ignored and leaves
            // type at -1.
            if (field == 0xa1 && inner == 0x02 && innerLength <= 4) {
                type = 0;
                for (size_t i = 0; i < innerLength; ++i)
                    type = (type << 8) | p[i];
            } else if (field == 0xa2 && inner == 0x04) {
                value = QByteArray(reinterpret_cast<const char*>(p), qsizetype(innerLength));
            }
            p = after;
        }
        // The first four value bytes are little-endian: 34 02 00 C0 gives 0xC0000234, which
        // refusalStatus maps to E_ACCOUNT_LOCKED_OUT.
        if (type == 3 && value.size() >= 4)  // PA-PW-SALT
            return std::uint32_t(static_cast<unsigned char>(value[0])) |
                   std::uint32_t(static_cast<unsigned char>(value[1])) << 8 |
                   std::uint32_t(static_cast<unsigned char>(value[2])) << 16 |
                   std::uint32_t(static_cast<unsigned char>(value[3])) << 24;
        p = next;
    }
    return 0;
}

// A refusal of the KDC as the status a simple bind's refusal has.
HRESULT refusalStatus(krb5_error_code code, std::uint32_t ntStatus) {
    // The NTSTATUS is looked at first because it is more exact than the Kerberos code; 0 (none
    // found) falls through to the code.
    switch (ntStatus) {
        case 0xC0000234u:
            return E_ACCOUNT_LOCKED_OUT;
        case 0xC0000072u:
            return E_ACCOUNT_DISABLED;
        case 0xC0000193u:
            return E_ACCOUNT_EXPIRED;
        case 0xC0000071u:
            return E_PASSWORD_EXPIRED;
        case 0xC0000224u:
            return E_PASSWORD_MUST_CHANGE;
        case 0xC000006Eu:
        case 0xC000006Fu:
        case 0xC0000070u:
            return E_ACCOUNT_RESTRICTION;
        default:
            break;
    }
    switch (code) {
        case KRB5KDC_ERR_CLIENT_REVOKED:
            // Windows names every reason; Samba names a disabled or expired account but not
            // a locked-out one.
            return E_ACCOUNT_LOCKED_OUT;
        case KRB5KDC_ERR_KEY_EXP:
            return E_PASSWORD_EXPIRED;
        case KRB5KDC_ERR_NAME_EXP:
            return E_ACCOUNT_EXPIRED;
        case KRB5KDC_ERR_POLICY:
            return E_ACCOUNT_RESTRICTION;
        default:
            return E_LOGON_FAILURE;
    }
}

// The codes that mean the KDC answered about this account or password. Any other failure (no KDC
// reached, an unknown realm) makes obtain report Unusable rather than Refused.
bool isRefusal(krb5_error_code code) {
    switch (code) {
        case KRB5KDC_ERR_PREAUTH_FAILED:
        case KRB5KRB_AP_ERR_BAD_INTEGRITY:
        case KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN:
        case KRB5KDC_ERR_CLIENT_REVOKED:
        case KRB5KDC_ERR_KEY_EXP:
        case KRB5KDC_ERR_NAME_EXP:
        case KRB5KDC_ERR_POLICY:
        case KRB5_PREAUTH_FAILED:
            return true;
        default:
            return false;
    }
}

}  // namespace

struct KerberosTicket::State {
    ProfileData profile;
    krb5_context context = nullptr;
    krb5_ccache cache = nullptr;
    krb5_principal client = nullptr;

    // Falls back to a fixed text when the library gives none.
    QString message(krb5_error_code code) const {
        const char* text = krb5_get_error_message(context, code);
        const QString result = QString::fromUtf8(text ? text : "Kerberos error");
        krb5_free_error_message(context, text);
        return result;
    }
};

// DNS lookups and host name canonicalization are switched off, so only the given `kdcs` decide
// where requests go. If context setup fails, `context` stays null and obtain reports that Kerberos
// cannot be set up.
KerberosTicket::KerberosTicket(const QString& realm, const QStringList& kdcs, int timeoutSeconds)
    : state_(std::make_unique<State>()), realm_(realm.toUpper()) {
    auto& v = state_->profile.values;
    const QByteArray r = realm_.toUtf8();
    v.insert("libdefaults/default_realm/", {r});
    v.insert("libdefaults/dns_lookup_kdc/", {"false"});
    v.insert("libdefaults/dns_lookup_realm/", {"false"});
    v.insert("libdefaults/dns_canonicalize_hostname/", {"false"});
    v.insert("libdefaults/rdns/", {"false"});
    v.insert("libdefaults/forwardable/", {"false"});
    v.insert("libdefaults/udp_preference_limit/", {"1"});  // TCP: replies of any size
    v.insert("libdefaults/request_timeout/", {QByteArray::number(timeoutSeconds) + "s"});
    QList<QByteArray> addresses;
    for (const QString& kdc : kdcs)
        addresses << kdc.toUtf8();
    // The kdc setting takes every address as a separate value, tried in list order.
    v.insert("realms/" + r + "/kdc/", addresses);

    // One vtable serves every object; each profile gets its own table through the data pointer.
    // Only get_values and free_values are filled in.
    static profile_vtable vtable = [] {
        profile_vtable t{};
        t.minor_ver = 1;
        t.get_values = getValues;
        t.free_values = freeValues;
        return t;
    }();
    profile_t profile = nullptr;
    if (profile_init_vtable(&vtable, &state_->profile, &profile) == 0) {
        // Secure: the environment (KRB5_CONFIG, KRB5CCNAME, ...) changes nothing either.
        if (krb5_init_context_profile(profile, KRB5_INIT_CONTEXT_SECURE, &state_->context) != 0)
            state_->context = nullptr;
        // The table stays in State beside the context, so lookups the context makes through the
        // vtable later still find it.
        profile_release(profile);
    }
}

KerberosTicket::~KerberosTicket() {
    // With no context, nothing else was ever allocated.
    if (!state_->context)
        return;
    if (state_->cache)
        krb5_cc_destroy(state_->context, state_->cache);  // the tickets go with it
    if (state_->client)
        krb5_free_principal(state_->context, state_->client);
    krb5_free_context(state_->context);
}

QString KerberosTicket::principalOf(const QString& user, const QString& realm) {
    QString name = user;
    const qsizetype slash = name.indexOf(QLatin1Char('\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype at = name.lastIndexOf(QLatin1Char('@'));
    if (at >= 0 && name.mid(at + 1).compare(realm, Qt::CaseInsensitive) == 0)
        name = name.left(at);
    // Another suffix stays an enterprise name (a UPN): the KDC finds its account.
    name.replace(QLatin1Char('@'), QStringLiteral("\\@"));
    return name + QLatin1Char('@') + realm.toUpper();
}

KerberosTicket::Result KerberosTicket::obtain(const QString& user, const QByteArray& password) {
    Result result;
    krb5_context ctx = state_->context;
    if (!ctx) {
        result.text = QStringLiteral("Kerberos cannot be set up for the realm %1.").arg(realm_);
        return result;
    }
    const QByteArray principal = principalOf(user, realm_).toUtf8();
    krb5_principal client = nullptr;
    krb5_error_code code = 0;
    // The escaped '@' left by principalOf marks a name with a foreign suffix.
    if (principal.contains("\\@")) {
        // An enterprise name (a UPN of another suffix): one component, the KDC finds it.
        QByteArray name = principal.left(principal.lastIndexOf('@'));
        name.replace("\\@", "@");
        const QByteArray r = realm_.toUtf8();
        code = krb5_build_principal(ctx, &client, unsigned(r.size()), r.constData(),
                                    name.constData(), nullptr);
        if (code == 0)
            client->type = KRB5_NT_ENTERPRISE_PRINCIPAL;
    } else {
        code = krb5_parse_name(ctx, principal.constData(), &client);
    }
    if (code != 0) {
        result.outcome = Outcome::Refused;
        result.status = E_LOGON_FAILURE;
        result.text = QStringLiteral("The user name %1 is no Kerberos name: %2")
                          .arg(user, state_->message(code));
        return result;
    }
    krb5_ccache cache = nullptr;
    // A new unique cache for each attempt, so a failed attempt leaves an earlier ticket in State
    // untouched.
    code = krb5_cc_new_unique(ctx, "MEMORY", nullptr, &cache);
    krb5_get_init_creds_opt* options = nullptr;
    if (code == 0)
        code = krb5_get_init_creds_opt_alloc(ctx, &options);
    krb5_init_creds_context request = nullptr;
    std::uint32_t ntStatus = 0;
    if (code == 0) {
        krb5_get_init_creds_opt_set_forwardable(options, 0);
        krb5_get_init_creds_opt_set_proxiable(options, 0);
        // Canonicalization lets the KDC answer with the account's real principal for an enterprise
        // name.
        krb5_get_init_creds_opt_set_canonicalize(options, 1);
        code = krb5_get_init_creds_opt_set_out_ccache(ctx, options, cache);
    }
    if (code == 0)
        code = krb5_init_creds_init(ctx, client, nullptr, nullptr, 0, options, &request);
    if (code == 0) {
        // The library copies the password; the copy is freed with the request.
        QByteArray copy = password;
        code = krb5_init_creds_set_password(ctx, request, copy.constData());
        explicit_bzero(copy.data(), size_t(copy.size()));
        if (code == 0)
            code = krb5_init_creds_get(ctx, request);
        krb5_error* error = nullptr;
        // Error details are fetched only after a failure; on success ntStatus stays 0.
        if (code != 0 && krb5_init_creds_get_error(ctx, request, &error) == 0 && error) {
            ntStatus = ntStatusOf(error->e_data);
            krb5_free_error(ctx, error);
        }
        krb5_init_creds_free(ctx, request);
    }
    if (options)
        krb5_get_init_creds_opt_free(ctx, options);
    // On failure everything of this attempt is freed, and State keeps whatever an earlier
    // successful call put there.
    if (code != 0) {
        if (cache)
            krb5_cc_destroy(ctx, cache);
        krb5_free_principal(ctx, client);
        result.outcome = isRefusal(code) ? Outcome::Refused : Outcome::Unusable;
        result.status = result.outcome == Outcome::Refused ? refusalStatus(code, ntStatus)
                                                           : E_NO_KERBEROS_CREDENTIALS;
        result.text = QStringLiteral("Kerberos login of %1 at the KDC of %2: %3")
                          .arg(QString::fromUtf8(principal), realm_, state_->message(code));
        if (ntStatus)
            result.text +=
                QStringLiteral(" (NTSTATUS 0x%1)").arg(ntStatus, 8, 16, QLatin1Char('0'));
        return result;
    }
    // Success replaces any earlier cache and principal, so only one login's ticket is ever held.
    if (state_->cache)
        krb5_cc_destroy(ctx, state_->cache);
    if (state_->client)
        krb5_free_principal(ctx, state_->client);
    state_->cache = cache;
    state_->client = client;
    // A non-empty cacheName_ is what makes hasTicket true.
    cacheName_ = QByteArray("MEMORY:") + krb5_cc_get_name(ctx, cache);
    result.outcome = Outcome::Issued;
    return result;
}

KerberosTicket::Result KerberosTicket::serviceTicket(const QString& host) {
    Result result;
    krb5_context ctx = state_->context;
    // Without an obtained ticket there is nothing to ask the KDC with, so this is reported as a
    // refusal asking for a new login.
    if (!ctx || !state_->cache) {
        result.outcome = Outcome::Refused;
        result.status = E_LOGON_FAILURE;
        result.text = QStringLiteral("The login has ended; log in again.");
        return result;
    }
    const QByteArray r = realm_.toUtf8();
    // The service principal is ldap/<lowercased host>@REALM, and it names only a host, never an
    // address.
    const QByteArray h = host.toLower().toUtf8();
    krb5_creds wanted{};
    krb5_creds* issued = nullptr;
    krb5_error_code code = krb5_build_principal(ctx, &wanted.server, unsigned(r.size()),
                                                r.constData(), "ldap", h.constData(), nullptr);
    if (code == 0)
        code = krb5_copy_principal(ctx, state_->client, &wanted.client);
    if (code == 0)
        code = krb5_get_credentials(ctx, 0, state_->cache, &wanted, &issued);
    krb5_free_cred_contents(ctx, &wanted);
    // The ticket stays in the cache, so the copy returned here is not needed.
    if (issued)
        krb5_free_creds(ctx, issued);
    if (code == 0) {
        result.outcome = Outcome::Issued;
        return result;
    }
    // An expired ticket needs the password again: the login has ended.
    const bool ended = code == KRB5KRB_AP_ERR_TKT_EXPIRED || code == KRB5_CC_NOTFOUND ||
                       code == KRB5KDC_ERR_CLIENT_REVOKED;
    result.outcome = ended ? Outcome::Refused : Outcome::Unusable;
    result.status = ended ? E_LOGON_FAILURE : E_NO_KERBEROS_CREDENTIALS;
    result.text = QStringLiteral("Kerberos ticket for ldap/%1@%2: %3")
                      .arg(QString::fromUtf8(h), realm_, state_->message(code));
    return result;
}

}  // namespace qmad::adsi::module
