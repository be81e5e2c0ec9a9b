#include "DsDirectory.h"

#include <ldap.h>

#include <QVector>

#include "DnsLocator.h"
#include "DsError.h"
#include "LdapSession.h"
#include "LdapStatus.h"
#include "ModuleState.h"
#include "NetWait.h"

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

// The values of the asked attributes of one entry, in the asked order.
DsRow rowOf(LDAP* ld, LDAPMessage* entry, const QList<QByteArray>& names) {
    DsRow row;
    for (const QByteArray& name : names) {
        QStringList values;
        if (berval** v = ldap_get_values_len(ld, entry, name.constData())) {
            for (int i = 0; v[i]; ++i)
                values << QString::fromUtf8(v[i]->bv_val, static_cast<qsizetype>(v[i]->bv_len));
            ldap_value_free_len(v);
        }
        row << values;
    }
    return row;
}

// One paged search on the session's present connection. Each page is waited for through the
// session, so the wait hook is asked while the server is slow and can give the search up
// (E_ABORT).
HRESULT searchOnce(LdapSession& s, const QByteArray& filter, const QStringList& attributes,
                   QList<DsRow>& rows) {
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
        int rc = ldap_create_page_control(ld, DsDirectory::kPageSize, cookie ? cookie : &empty, 0,
                                          &page);
        freeCookie();
        if (rc != LDAP_SUCCESS)
            return s.failure(rc, QStringLiteral("paged search"));
        LDAPControl* serverControls[] = {page, nullptr};
        int msgid = -1;
        rc = ldap_search_ext(ld, s.baseDn().constData(), LDAP_SCOPE_SUBTREE, filter.constData(),
                             nameList.data(), 0, serverControls, nullptr, nullptr, 0, &msgid);
        ldap_control_free(page);
        if (rc != LDAP_SUCCESS) {
            if (qmad::adsi::module::connectionGone(rc))
                s.markBroken();
            return s.failure(rc, QStringLiteral("search"));
        }
        const qmad::adsi::module::Deadline deadline(s.timeoutMs());
        for (;;) {
            PageResources res;
            const HRESULT hr =
                s.waitForResult(msgid, res.result, QStringLiteral("search"), deadline);
            if (hr != qmad::adsi::S_OK)
                return hr;
            const int type = ldap_msgtype(res.result);
            if (type == LDAP_RES_SEARCH_ENTRY) {
                rows << rowOf(ld, res.result, names);
                continue;
            }
            if (type != LDAP_RES_SEARCH_RESULT)
                continue;  // a reference
            int code = LDAP_SUCCESS;
            rc = ldap_parse_result(ld, res.result, &code, nullptr, nullptr, nullptr, &res.controls,
                                   0);
            if (rc == LDAP_SUCCESS && code != LDAP_SIZELIMIT_EXCEEDED)
                rc = code;
            if (rc != LDAP_SUCCESS)
                return s.failure(rc, QStringLiteral("search result"));
            if (LDAPControl* response =
                    ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, res.controls, nullptr)) {
                ber_int_t estimate = 0;
                berval next{0, nullptr};
                if (ldap_parse_pageresponse_control(ld, response, &estimate, &next) ==
                        LDAP_SUCCESS &&
                    next.bv_len > 0) {
                    cookie = ber_bvdup(&next);
                }
                if (next.bv_val)
                    ber_memfree(next.bv_val);
            }
            break;
        }
    } while (cookie);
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
        const HRESULT searched = searchOnce(s, filter, attributes, rows);
        if (searched == qmad::adsi::S_OK)
            return rows;
        if (searched == qmad::adsi::E_DS_SERVER_DOWN && attempt == 0)
            continue;
        throw DsError(lastErrorText(searched));
    }
}

}  // namespace qmad::dsquery
