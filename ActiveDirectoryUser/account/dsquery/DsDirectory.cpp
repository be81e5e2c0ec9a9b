#include "DsDirectory.h"

#include <ldap.h>

#include <QVector>

#include "DnsLocator.h"
#include "DsError.h"
#include "LdapSession.h"
#include "LdapStatus.h"
#include "ModuleState.h"

namespace qmad::dsquery {

using qmad::adsi::HRESULT;
using qmad::adsi::module::LdapSession;

namespace {

QString lastErrorText(HRESULT status) {
    HRESULT recorded = 0;
    QString text;
    qmad::adsi::module::lastError(recorded, text);
    if (text.isEmpty() || recorded != status)
        text = QStringLiteral("Directory error 0x%1")
                   .arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
    return text;
}

// Frees an LDAP result and the controls of a page whatever way the page ends.
struct PageResources {
    LDAPMessage* result = nullptr;
    LDAPControl** controls = nullptr;
    ~PageResources() {
        if (controls)
            ldap_controls_free(controls);
        if (result)
            ldap_msgfree(result);
    }
};

// One paged search on the session's present connection; `rc` holds the LDAP result that ended
// a failed one.
HRESULT searchOnce(LdapSession& s, const QByteArray& filter, const QStringList& attributes,
                   QList<DsRow>& rows, int& rc) {
    LDAP* ld = s.handle();
    QList<QByteArray> names;
    QVector<char*> nameList;
    for (const QString& a : attributes)
        names << a.toLatin1();
    for (QByteArray& n : names)
        nameList << n.data();
    nameList << nullptr;

    berval* cookie = nullptr;
    auto freeCookie = [&cookie] {
        if (cookie)
            ber_bvfree(cookie);
        cookie = nullptr;
    };
    do {
        LDAPControl* page = nullptr;
        berval empty{0, nullptr};
        rc = ldap_create_page_control(ld, DsDirectory::kPageSize, cookie ? cookie : &empty, 0,
                                      &page);
        if (rc != LDAP_SUCCESS) {
            freeCookie();
            return s.failure(rc, QStringLiteral("paged search"));
        }
        LDAPControl* serverControls[] = {page, nullptr};
        timeval timeout{s.timeoutSeconds(), 0};
        PageResources res;
        rc = ldap_search_ext_s(ld, s.baseDn().constData(), LDAP_SCOPE_SUBTREE, filter.constData(),
                               nameList.data(), 0, serverControls, nullptr, &timeout, 0,
                               &res.result);
        ldap_control_free(page);
        if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
            freeCookie();
            return s.failure(rc, QStringLiteral("search"));
        }
        for (LDAPMessage* e = ldap_first_entry(ld, res.result); e; e = ldap_next_entry(ld, e)) {
            DsRow row;
            for (const QByteArray& name : names) {
                QStringList values;
                if (berval** v = ldap_get_values_len(ld, e, name.constData())) {
                    for (int i = 0; v[i]; ++i)
                        values << QString::fromUtf8(v[i]->bv_val,
                                                    static_cast<qsizetype>(v[i]->bv_len));
                    ldap_value_free_len(v);
                }
                row << values;
            }
            rows << row;
        }
        freeCookie();
        int code = LDAP_SUCCESS;
        rc = ldap_parse_result(ld, res.result, &code, nullptr, nullptr, nullptr, &res.controls, 0);
        if (rc != LDAP_SUCCESS)
            return s.failure(rc, QStringLiteral("search result"));
        if (LDAPControl* response =
                ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, res.controls, nullptr)) {
            ber_int_t estimate = 0;
            berval next{0, nullptr};
            if (ldap_parse_pageresponse_control(ld, response, &estimate, &next) == LDAP_SUCCESS &&
                next.bv_len > 0) {
                cookie = ber_bvdup(&next);
            }
            if (next.bv_val)
                ber_memfree(next.bv_val);
        }
    } while (cookie);
    rc = LDAP_SUCCESS;
    return qmad::adsi::S_OK;
}

}  // namespace

struct DsDirectory::Impl {
    std::shared_ptr<LdapSession> session;
};

DsDirectory::DsDirectory(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DsDirectory::~DsDirectory() = default;

std::unique_ptr<DsDirectory> DsDirectory::open(const QString& domain, const QString& userId,
                                               const QString& password,
                                               const qmad::adsi::DirectoryOptions& options) {
    QString uri;
    HRESULT hr = qmad::adsi::module::locateDomainServer(domain, options, uri);
    if (hr != qmad::adsi::S_OK)
        throw DsError(lastErrorText(hr));
    auto impl = std::make_unique<Impl>();
    hr = LdapSession::open(uri, domain, LdapSession::Credentials::Typed, userId, password, options,
                           impl->session);
    if (hr != qmad::adsi::S_OK || !impl->session)
        throw DsError(lastErrorText(hr));
    return std::unique_ptr<DsDirectory>(new DsDirectory(std::move(impl)));
}

// A controller closes connections left idle (15 minutes on Windows) and may restart: the
// connection is made again before a search when it is gone, and a search that finds it gone
// runs once more on a new one (nothing of it was handed on yet).
QList<DsRow> DsDirectory::search(const QByteArray& filter, const QStringList& attributes) {
    LdapSession& s = *impl_->session;
    for (int attempt = 0;; ++attempt) {
        const HRESULT hr = s.ensureConnected();
        if (hr != qmad::adsi::S_OK)
            throw DsError(lastErrorText(hr));
        QList<DsRow> rows;
        int rc = LDAP_SUCCESS;
        const HRESULT searched = searchOnce(s, filter, attributes, rows, rc);
        if (searched == qmad::adsi::S_OK)
            return rows;
        if (qmad::adsi::module::connectionGone(rc)) {
            s.markBroken();
            if (attempt == 0)
                continue;
        }
        throw DsError(lastErrorText(searched));
    }
}

}  // namespace qmad::dsquery
