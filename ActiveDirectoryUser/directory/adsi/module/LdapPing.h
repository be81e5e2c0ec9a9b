#pragma once

#include <QByteArray>
#include <QString>

namespace qmad::adsi::module {

// A domain controller answers an anonymous base search of its root DSE for the attribute
// "Netlogon" with a filter (&(DnsDomain=<dns name>)(NtVer=\06\00\00\00)) (the "LDAP ping")
// with a logon response that names its domain. This reads it before any bind, so that a
// controller of another domain never sees a password or ticket meant for the wanted one.

// The filter of the ping for a domain's DNS name.
QByteArray ldapPingFilter(const QString& dnsDomain);

// The NetBIOS domain name in a ping answer of the extended form (opcode 23: a 24-byte head,
// then compressed names in the DNS manner: forest, domain, host, NetBIOS domain, ...). Empty
// when the answer is of another form or malformed.
QString netbiosDomainOfPing(const QByteArray& answer);

}  // namespace qmad::adsi::module
