/*
 * Maps between account kinds and sAMAccountType values in both directions through one table. It
 * also builds the filter and attribute list of an account search from a KindFilter and turns one
 * search entry into a DirectoryEntry. The helpers firstValue, escapedFilterValue and dnsNameOfDn
 * are also used by the domain checks.
 */
#include "LdapEntries.h"

#include <QStringList>

namespace qmad::adsi::module {

namespace {

// The sAMAccountType values of the accounts the tool deals with: users, security and
// distribution groups (global or universal, domain local or built-in), computers.
struct AccountType {
    qint64 value;
    AccountKind kind;
};
// Several values share a kind. accountTypeTerms emits one term per matching row, and accountKindOf
// returns the kind of the first row whose value matches.
constexpr AccountType kAccountTypes[] = {
    {805306368, AccountKind::User},  {268435456, AccountKind::Group},
    {268435457, AccountKind::Group}, {536870912, AccountKind::Group},
    {536870913, AccountKind::Group}, {805306369, AccountKind::Computer},
};

}  // namespace

QByteArray accountTypeTerms(AccountKind kind) {
    QByteArray terms;
    for (const AccountType& type : kAccountTypes) {
        if (type.kind == kind)
            terms += "(sAMAccountType=" + QByteArray::number(type.value) + ")";
    }
    return terms;
}

AccountKind accountKindOf(qint64 samAccountType) {
    for (const AccountType& type : kAccountTypes) {
        if (type.value == samAccountType)
            return type.kind;
    }
    return AccountKind::Unknown;
}

QByteArray firstValue(LDAP* ld, LDAPMessage* message, const char* attribute) {
    berval** values = ldap_get_values_len(ld, message, attribute);
    if (!values)
        return {};
    // An absent attribute makes ldap_get_values_len return null, giving an empty result. Only the
    // first value is copied, and that happens before the array is freed.
    QByteArray value = values[0] ? QByteArray(values[0]->bv_val, values[0]->bv_len) : QByteArray();
    ldap_value_free_len(values);
    return value;
}

QByteArray escapedFilterValue(const QByteArray& raw) {
    berval in{static_cast<ber_len_t>(raw.size()), const_cast<char*>(raw.constData())};
    berval out{0, nullptr};
    // If escaping fails the result is empty. Otherwise the buffer the library allocated is copied
    // and released with ber_memfree.
    if (ldap_bv2escaped_filter_value(&in, &out) != 0)
        return {};
    QByteArray escaped(out.bv_val, static_cast<qsizetype>(out.bv_len));
    ber_memfree(out.bv_val);
    return escaped;
}

// With only users asked, the result is "(|(sAMAccountType=N))" with the user value. With no kind
// asked, it is just "(|)".
QByteArray accountFilter(const KindFilter& kinds) {
    QByteArray filter = "(|";
    if (kinds.users)
        filter += accountTypeTerms(AccountKind::User);
    if (kinds.groups)
        filter += accountTypeTerms(AccountKind::Group);
    if (kinds.computers)
        filter += accountTypeTerms(AccountKind::Computer);
    return filter + ")";
}

QList<QByteArray> accountAttributes(const KindFilter& kinds) {
    // The two identifying attributes are always requested because entryFromMessage drops entries
    // that lack either one. Computers get nothing more.
    QList<QByteArray> attributes{"sAMAccountName", "sAMAccountType"};
    if (kinds.users)
        attributes << "displayName"
                   << "userAccountControl"
                   << "msDS-User-Account-Control-Computed";
    if (kinds.groups)
        attributes << "groupType";
    return attributes;
}

EntryPtr entryFromMessage(LDAP* ld, LDAPMessage* message) {
    auto entry = std::make_shared<DirectoryEntry>();
    // An entry without sAMAccountType gives an empty value, and toLongLong turns that into 0. No
    // table row has 0, so the kind is Unknown and an empty pointer is returned.
    entry->kind = accountKindOf(firstValue(ld, message, "sAMAccountType").toLongLong());
    if (entry->kind == AccountKind::Unknown)
        return {};
    entry->name = QString::fromUtf8(firstValue(ld, message, "sAMAccountName"));
    if (entry->name.isEmpty())
        return {};
    if (entry->kind == DirectoryEntry::Kind::User) {
        entry->fullName = QString::fromUtf8(firstValue(ld, message, "displayName"));
        const auto control =
            static_cast<std::uint32_t>(firstValue(ld, message, "userAccountControl").toLongLong());
        const auto computed = static_cast<std::uint32_t>(
            firstValue(ld, message, "msDS-User-Account-Control-Computed").toLongLong());
        // Example: userAccountControl 514 has bit 0x2 set, so disabled is true, while 512 leaves
        // it false. Missing attributes read as 0, so both flags stay false.
        entry->disabled = control & kAccountDisabled;
        entry->locked = computed & kLockedOut;
    } else if (entry->kind == DirectoryEntry::Kind::Group) {
        // groupType is narrowed to a signed 32-bit number before ShownGroupType receives it.
        entry->groupType = ShownGroupType(
            static_cast<std::int32_t>(firstValue(ld, message, "groupType").toLongLong()));
    }
    return entry;
}

QString dnsNameOfDn(const QByteArray& dn) {
    QStringList labels;
    // Only DC= parts count, kept in their order. CN=Partitions,CN=Configuration,DC=a,DC=b gives
    // a.b, and an empty DN gives an empty name.
    for (const QString& rdn : QString::fromUtf8(dn).split(QLatin1Char(',')))
        if (rdn.trimmed().startsWith(QLatin1String("DC="), Qt::CaseInsensitive))
            labels << rdn.trimmed().mid(3);
    return labels.join(QLatin1Char('.'));
}

}  // namespace qmad::adsi::module
