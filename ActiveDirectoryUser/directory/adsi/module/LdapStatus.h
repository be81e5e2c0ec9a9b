#pragma once

#include <ldap.h>

#include <QString>

#include "AdsStatus.h"

namespace qmad::adsi::module {

// The platform status of an LDAP result code; `diagnostic` is the server's or the SASL
// layer's text (Active Directory names a bind's reason as "data 52e" and the like).
HRESULT statusOf(int ldapResult, const QString& diagnostic);
// The diagnostic text libldap keeps for the handle's last operation.
QString diagnosticOf(LDAP* ld);
// Whether an LDAP result code means the connection is gone (or stalled).
bool connectionGone(int ldapResult);

// Whether libldap's diagnostic after a failed TLS handshake means the connection ended under
// it (reset, end of file) rather than that the certificate did not verify.
bool handshakeCutOff(const QString& diagnostic);

// The CAFile setting must name a regular, readable file of at most 1 MiB (not a FIFO, a
// device or a folder, also not through a link): else E_CA_FILE_UNUSABLE at once.
HRESULT checkCaFile(const QString& file);

}  // namespace qmad::adsi::module
