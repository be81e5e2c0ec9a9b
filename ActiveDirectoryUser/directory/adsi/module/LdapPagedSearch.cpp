/*
 * Drives one paged search. start sends the first request, and next waits for its messages through
 * the session and hands out entries one at a time. endOfPage reads each page's cookie and sends
 * the next request itself, so next keeps waiting across pages. msgid_ is -1 whenever no request is
 * outstanding: that ends next with S_FALSE and makes abandon and the destructor do nothing.
 */
#include "LdapPagedSearch.h"

#include "LdapSession.h"
#include "ModuleState.h"

namespace qmad::adsi::module {

PagedSearch::PagedSearch(LdapSession& session, QByteArray filter,
                         const QList<QByteArray>& attributes, int pageSize, QString what,
                         bool partialOnSizeLimit)
    : session_(session),
      filter_(std::move(filter)),
      attributes_(attributes),
      pageSize_(pageSize),
      what_(std::move(what)),
      partialOnSizeLimit_(partialOnSizeLimit) {
    // names_ points into attributes_'s own copies, not into the argument, and ends with a null
    // entry as ldap_search_ext expects.
    for (const QByteArray& a : std::as_const(attributes_))
        names_.append(const_cast<char*>(a.constData()));
    names_.append(nullptr);
    countPagedSearch();
}

PagedSearch::~PagedSearch() {
    abandon();
    ber_memfree(cookie_.bv_val);
}

void PagedSearch::abandon() {
    if (msgid_ >= 0 && session_.handle())
        ldap_abandon_ext(session_.handle(), msgid_, nullptr, nullptr);
    msgid_ = -1;
}

HRESULT PagedSearch::start() {
    // A request still outstanding is abandoned and the cookie cleared, so the server begins again
    // at the first page.
    abandon();
    ber_memfree(cookie_.bv_val);
    cookie_ = {0, nullptr};
    return requestPage();
}

HRESULT PagedSearch::requestPage() {
    LDAP* ld = session_.handle();
    LDAPControl* page = nullptr;
    // The control holds its own encoded copy of the cookie.
    int rc = ldap_create_page_control(ld, pageSize_, &cookie_, 0, &page);
    if (rc != LDAP_SUCCESS)
        return session_.failure(rc, QStringLiteral("paged search"));
    LDAPControl* controls[] = {page, nullptr};
    countSearchPage(true);
    // pages_ counts each request made, including one that ldap_search_ext then refuses.
    ++pages_;
    rc = ldap_search_ext(ld, session_.baseDn().constData(), LDAP_SCOPE_SUBTREE, filter_.constData(),
                         names_.data(), 0, controls, nullptr, nullptr, 0, &msgid_);
    ldap_control_free(page);
    if (rc != LDAP_SUCCESS) {
        msgid_ = -1;
        return session_.requestFailure(rc, what_);
    }
    return S_OK;
}

HRESULT PagedSearch::next(LdapMessagePtr& entry) {
    entry.reset();
    // The loop goes on after a page ends because endOfPage sets a new msgid_ when it asks for the
    // next page. References are skipped.
    while (msgid_ >= 0) {
        LDAPMessage* message = nullptr;
        HRESULT hr = session_.waitForResult(msgid_, message, what_, Deadline(session_.timeoutMs()));
        if (hr != S_OK) {
            msgid_ = -1;  // abandoned by the wait
            return hr;
        }
        LdapMessagePtr owned(message, ldap_msgfree);
        const int type = ldap_msgtype(message);
        if (type == LDAP_RES_SEARCH_ENTRY) {
            countEntry();
            entry = std::move(owned);
            return S_OK;
        }
        if (type != LDAP_RES_SEARCH_RESULT)
            continue;  // a reference
        // The finished request is forgotten before endOfPage, so a failing next request leaves
        // nothing to abandon.
        msgid_ = -1;
        hr = endOfPage(message);
        if (hr != S_OK)
            return hr;
    }
    return S_FALSE;
}

// The result of one page: on with the next page while the server hands a cookie.
HRESULT PagedSearch::endOfPage(LDAPMessage* result) {
    LDAP* ld = session_.handle();
    int code = LDAP_SUCCESS;
    LDAPControl** controls = nullptr;
    int rc = ldap_parse_result(ld, result, &code, nullptr, nullptr, nullptr, &controls, 0);
    // The final 0 leaves the message to its owner in next. Example: with partialOnSizeLimit_,
    // LDAP_SIZELIMIT_EXCEEDED keeps rc at LDAP_SUCCESS, and the entries already read stand.
    if (rc == LDAP_SUCCESS && !(partialOnSizeLimit_ && code == LDAP_SIZELIMIT_EXCEEDED))
        rc = code;
    ber_memfree(cookie_.bv_val);
    cookie_ = {0, nullptr};
    if (rc == LDAP_SUCCESS) {
        if (LDAPControl* page = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr)) {
            ber_int_t estimate = 0;
            // A page control that cannot be parsed leaves the cookie empty, so the search ends
            // after this page.
            if (ldap_parse_pageresponse_control(ld, page, &estimate, &cookie_) != LDAP_SUCCESS) {
                ber_memfree(cookie_.bv_val);
                cookie_ = {0, nullptr};
            }
        }
    }
    ldap_controls_free(controls);
    if (rc != LDAP_SUCCESS)
        return session_.failure(rc, what_);
    if (cookie_.bv_len > 0)
        return requestPage();
    return S_OK;
}

}  // namespace qmad::adsi::module
