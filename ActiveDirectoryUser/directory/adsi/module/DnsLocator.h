#pragma once

#include <QString>

#include "AdsStatus.h"
#include "DirectoryOptions.h"

namespace qmad::adsi::module {

// Finds the LDAP URI of a domain's directory server: the mapping in the options first (for
// names DNS cannot resolve, and for tests), else the DNS service record
// _ldap._tcp.dc._msdcs.<domain>, as domain members find their domain controller.
HRESULT locateDomainServer(const QString& domain, const DirectoryOptions& options, QString& uri);

}  // namespace qmad::adsi::module
