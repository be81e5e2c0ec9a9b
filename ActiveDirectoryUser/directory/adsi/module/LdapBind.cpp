#include <gssapi/gssapi_krb5.h>
#include <sasl/sasl.h>

#include <cstring>

#include "LdapSession.h"
#include "ModuleState.h"

// The two binds of a session: Kerberos (SASL GSSAPI) with the running account's ticket or a
// typed login's own, and the simple bind that LdapTypedBind.cpp falls back to.

namespace qmad::adsi::module {

namespace {

int saslInteract(LDAP*, unsigned, void*, void* list) {
    // GSSAPI asks at most for an authorization identity: the default (none) is right.
    for (auto* i = static_cast<sasl_interact_t*>(list); i->id != SASL_CB_LIST_END; ++i) {
        const char* value = i->defresult ? i->defresult : "";
        i->result = value;
        i->len = static_cast<unsigned>(std::strlen(value));
    }
    return LDAP_SUCCESS;
}

}  // namespace

HRESULT LdapSession::bindKerberos(const QByteArray& cacheName) {
    // On plain LDAP the Kerberos layer signs and seals; inside TLS it must not add its own.
    const bool tls = ldap_tls_inplace(handle());
    const char* properties = tls ? "minssf=0,maxssf=0" : "minssf=56";
    ldap_set_option(handle(), LDAP_OPT_X_SASL_SECPROPS, properties);
    countBind();
    int rc = LDAP_SUCCESS;
    const HRESULT hr = runStep(
        [cacheName](LDAP* ld) {
            // A typed login's own ticket cache, for this (fresh) helper thread only; the
            // running account's default cache otherwise. GSSAPI asks for mutual
            // authentication: a server without the domain's key for ldap/<host> fails.
            OM_uint32 minor = 0;
            if (!cacheName.isEmpty() &&
                gss_krb5_ccache_name(&minor, cacheName.constData(), nullptr) != GSS_S_COMPLETE)
                return LDAP_LOCAL_ERROR;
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
    if (rc != LDAP_SUCCESS)
        return requestFailure(rc, QStringLiteral("bind as %1").arg(who));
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

}  // namespace qmad::adsi::module
