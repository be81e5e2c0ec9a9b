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
    QList<QByteArray> names;
    for (const QString& a : attributes)
        names << a.toLatin1();
    for (int attempt = 0;; ++attempt) {
        QList<DsRow> rows;
        const HRESULT hr = s.pagedSearch(
            filter, names, kPageSize,
            [&](LDAP* ld, LDAPMessage* entry) { rows << rowOf(ld, entry, names); },
            /*partialOnSizeLimit=*/true);
        if (hr == qmad::adsi::S_OK)
            return rows;
        if (hr == qmad::adsi::E_DS_SERVER_DOWN && attempt == 0)
            continue;
        throw DsError(lastErrorText(hr));
    }
}

}  // namespace qmad::dsquery
