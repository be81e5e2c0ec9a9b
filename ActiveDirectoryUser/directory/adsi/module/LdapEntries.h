#pragma once

#include <ldap.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "AccountQuery.h"
#include "DirectoryEntry.h"

namespace qmad::adsi::module {

constexpr std::uint32_t kAccountDisabled = 0x2;  // userAccountControl
constexpr std::uint32_t kLockedOut = 0x10;       // msDS-User-Account-Control-Computed

// The kind of an account by its sAMAccountType; Unknown for types the tool does not deal with.
AccountKind accountKindOf(qint64 samAccountType);
// "(sAMAccountType=N)" for each type of that kind, for a search filter.
QByteArray accountTypeTerms(AccountKind kind);

// The search of a listing: filter and attributes for the kinds asked, and the mapping of one
// search entry to the callers' view.
QByteArray accountFilter(const KindFilter& kinds);
QList<QByteArray> accountAttributes(const KindFilter& kinds);
EntryPtr entryFromMessage(LDAP* ld, LDAPMessage* message);

// The first value of an attribute of a search entry (empty when it has none).
QByteArray firstValue(LDAP* ld, LDAPMessage* message, const char* attribute);
// The DNS name of a domain from its distinguished name (DC=clinic,DC=test: clinic.test).
QString dnsNameOfDn(const QByteArray& dn);
// A value for a search filter, its special characters escaped (RFC 4515).
QByteArray escapedFilterValue(const QByteArray& raw);

}  // namespace qmad::adsi::module
