#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "AdsStatus.h"

namespace qmad::adsi {

// One row of a directory search: the values of each asked attribute, in the asked order (an
// attribute the entry lacks has no values).
using SearchRow = QList<QStringList>;

// A login of the directory query provider (the test window's queries) on one domain's
// directory: typed credentials and options of its own, apart from the program's domain
// logins. Made by ADsOpenDirectorySearch; the module must stay loaded while it lives.
class IDirectorySearch {
public:
    virtual ~IDirectorySearch() = default;
    // A paged subtree search under the domain's naming context, `pageSize` entries a page; a
    // size limit of the server gives the rows so far. A connection the server dropped is made
    // again first, and a search that finds it lost runs once more on a new one.
    virtual HRESULT Search(const QByteArray& filter, const QStringList& attributes, int pageSize,
                           QList<SearchRow>& rows) = 0;
};

}  // namespace qmad::adsi
