#pragma once

#include <ldap.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <memory>

#include "AdsStatus.h"

namespace qmad::adsi::module {

class LdapSession;

// A search result message, freed with its owner.
using LdapMessagePtr = std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)>;

// One paged subtree search under the domain's naming context (simple paged results control),
// read entry by entry: the next page is asked for only when the current one has been read, so
// a reader that stops early costs nothing more. Every result is waited for through the
// session (the wait hook may give the search up, E_ABORT; a lost connection marks the session
// broken). A size limit ends the search as a failure unless `partialOnSizeLimit`.
class PagedSearch {
public:
    PagedSearch(LdapSession& session, QByteArray filter, const QList<QByteArray>& attributes,
                int pageSize, QString what, bool partialOnSizeLimit = false);
    ~PagedSearch();
    PagedSearch(const PagedSearch&) = delete;
    PagedSearch& operator=(const PagedSearch&) = delete;

    // Asks for the first page (again: after a lost connection, on the new one).
    HRESULT start();
    // S_OK with the next entry, S_FALSE after the last one, a failure status otherwise.
    HRESULT next(LdapMessagePtr& entry);
    int pages() const { return pages_; }

private:
    HRESULT requestPage();
    HRESULT endOfPage(LDAPMessage* result);
    void abandon();

    LdapSession& session_;
    QByteArray filter_;
    QList<QByteArray> attributes_;
    QVector<char*> names_;
    int pageSize_;
    QString what_;
    bool partialOnSizeLimit_;
    berval cookie_{0, nullptr};
    int msgid_ = -1;
    int pages_ = 0;
};

}  // namespace qmad::adsi::module
