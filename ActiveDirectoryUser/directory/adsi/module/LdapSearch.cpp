/*
 * Carries out LdapSession's searches that need only one entry and its paged account search.
 * searchOne sends an asynchronous search capped at two entries, drains every message for it
 * through waitForResult under one deadline, hands only the first entry to a callback, and turns
 * the final result into S_OK, S_FALSE or a failure. The attribute-map overload and lookUp are thin
 * callbacks over it; lookUp runs the whole attempt under runOnceMoreIfLost, so a dropped
 * connection is made again and the search repeated once. pagedSearch reconnects first and then
 * drives a PagedSearch to its end.
 */
#include "LdapEntries.h"
#include "LdapPagedSearch.h"
#include "LdapSession.h"
#include "ModuleState.h"

// The session's searches: one result (the root DSE, the domain checks, an account), and the
// paged searches of the account questions.

namespace qmad::adsi::module {

HRESULT LdapSession::searchOne(const QByteArray& base, int scope, const QByteArray& filter,
                               const QList<QByteArray>& attributes,
                               const std::function<void(LDAP*, LDAPMessage*)>& first,
                               const QString& what) {
    // libldap takes a null-terminated array of char pointers; these borrow the bytes of
    // `attributes`, which must stay alive until the request is sent.
    QVector<char*> names;
    for (const QByteArray& a : attributes)
        names.append(const_cast<char*>(a.constData()));
    names.append(nullptr);
    countSearchPage(false);
    int msgid = -1;
    // The size limit of 2 makes the server stop early. A second match then ends the search with
    // LDAP_SIZELIMIT_EXCEEDED, which is accepted below.
    int rc = ldap_search_ext(handle(), base.constData(), scope, filter.constData(), names.data(), 0,
                             nullptr, nullptr, nullptr, 2, &msgid);
    if (rc != LDAP_SUCCESS)
        return requestFailure(rc, what);
    // One deadline covers every message of this search, so the whole search gets timeoutMs()
    // (15000 ms by default), not that much per message.
    const Deadline deadline(timeoutMs());
    bool found = false;
    for (;;) {
        LDAPMessage* message = nullptr;
        const HRESULT hr = waitForResult(msgid, message, what, deadline);
        if (hr != S_OK)
            return hr;
        // Each message is freed at the end of its iteration, including the entries after the
        // first, so the callback must copy what it needs.
        const LdapMessagePtr owned(message, ldap_msgfree);
        const int type = ldap_msgtype(message);
        if (type == LDAP_RES_SEARCH_ENTRY) {
            if (!found) {
                countEntry();
                first(handle(), message);
            }
            found = true;
            continue;
        }
        if (type == LDAP_RES_SEARCH_RESULT) {
            int code = LDAP_OTHER;
            // freeit is 0 because `owned` frees the message. rc is first the parse status and,
            // when parsing worked, becomes the server's result code.
            rc = ldap_parse_result(handle(), message, &code, nullptr, nullptr, nullptr, nullptr, 0);
            if (rc == LDAP_SUCCESS)
                rc = code;
            if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED)
                return failure(rc, what);
            return found ? S_OK : S_FALSE;
        }
        // references
    }
}

HRESULT LdapSession::searchOne(const QByteArray& base, int scope, const QByteArray& filter,
                               const QList<QByteArray>& attributes,
                               QHash<QByteArray, QByteArray>& values) {
    // Cleared first, so a search that finds nothing (S_FALSE) leaves the map empty rather than
    // holding older values.
    values.clear();
    return searchOne(
        base, scope, filter, attributes,
        [&](LDAP* ld, LDAPMessage* entry) {
            for (const QByteArray& a : attributes)
                values.insert(a, firstValue(ld, entry, a.constData()));
        },
        QStringLiteral("search %1").arg(QString::fromUtf8(base)));
}

HRESULT LdapSession::lookUp(const QString& name, EntryPtr& entry) {
    const KindFilter all;
    const QByteArray filter =
        "(&(sAMAccountName=" + escapedFilterValue(name.toUtf8()) + ")" + accountFilter(all) + ")";
    // The lambda resets `entry` and calls ensureConnected on each run, so the repeat after a lost
    // connection starts clean. No match returns S_FALSE with `entry` null.
    return runOnceMoreIfLost([&] {
        entry.reset();
        const HRESULT hr = ensureConnected();
        if (hr != S_OK)
            return hr;
        return searchOne(
            baseDn_, LDAP_SCOPE_SUBTREE, filter, accountAttributes(all),
            [&](LDAP* ld, LDAPMessage* message) { entry = entryFromMessage(ld, message); },
            QStringLiteral("look up %1").arg(name));
    });
}

HRESULT LdapSession::pagedSearch(const QByteArray& filter, const QList<QByteArray>& attributes,
                                 int pageSize,
                                 const std::function<void(LDAP*, LDAPMessage*)>& visit,
                                 bool partialOnSizeLimit) {
    // No repeat here: a connection lost during the search comes back as a failure to the caller.
    HRESULT hr = ensureConnected();
    if (hr != S_OK)
        return hr;
    PagedSearch search(*this, filter, attributes, pageSize, QStringLiteral("account query"),
                       partialOnSizeLimit);
    hr = search.start();
    LdapMessagePtr entry(nullptr, ldap_msgfree);
    // Stops at the first status other than S_OK, either S_FALSE at the end of the results or a
    // failure; this includes a failed start().
    while (hr == S_OK) {
        hr = search.next(entry);
        if (hr == S_OK)
            visit(handle(), entry.get());
    }
    // Reaching the end of the results is success for the caller; failures pass through unchanged.
    return hr == S_FALSE ? S_OK : hr;
}

}  // namespace qmad::adsi::module
