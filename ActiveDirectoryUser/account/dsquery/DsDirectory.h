#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "DirectoryOptions.h"
#include "DirectorySearch.h"

namespace qmad::dsquery {

// One row of a directory search: the values of each asked attribute, in the select list's
// order (an attribute the entry lacks has no values).
using DsRow = qmad::adsi::SearchRow;

// A bound session on one domain's directory server, for the query provider. The directory
// module makes it (ADsOpenDirectorySearch): the server from the directory settings
// (Server.<DOMAIN>) or the domain's DNS service records, the typed credentials (DOMAIN\user,
// user@domain, or a bare name taken to be of the domain) logged in as a typed domain login
// is. The module must be bound (ADsBindLibrary) while it lives.
class DsDirectory {
public:
    // Throws DsError carrying the server's text (wrong password, unknown user, no server).
    static std::unique_ptr<DsDirectory> open(const QString& domain, const QString& userId,
                                             const QString& password,
                                             const qmad::adsi::DirectoryOptions& options);
    ~DsDirectory();
    DsDirectory(const DsDirectory&) = delete;
    DsDirectory& operator=(const DsDirectory&) = delete;

    // A paged subtree search under the domain's naming context. Throws DsError.
    QList<DsRow> search(const QByteArray& filter, const QStringList& attributes);

    static constexpr int kPageSize = 500;

private:
    struct Impl;
    explicit DsDirectory(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qmad::dsquery
