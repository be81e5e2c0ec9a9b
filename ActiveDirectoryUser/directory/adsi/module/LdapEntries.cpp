#include "LdapEntries.h"

#include <QStringList>

namespace qmad::adsi::module {

namespace {

constexpr const char* kUserTypes = "(sAMAccountType=805306368)";
constexpr const char* kGroupTypes =
    "(sAMAccountType=268435456)(sAMAccountType=268435457)(sAMAccountType=536870912)"
    "(sAMAccountType=536870913)";
constexpr const char* kComputerTypes = "(sAMAccountType=805306369)";

}  // namespace

QByteArray firstValue(LDAP* ld, LDAPMessage* message, const char* attribute) {
    berval** values = ldap_get_values_len(ld, message, attribute);
    if (!values)
        return {};
    QByteArray value = values[0] ? QByteArray(values[0]->bv_val, values[0]->bv_len) : QByteArray();
    ldap_value_free_len(values);
    return value;
}

QByteArray escapedFilterValue(const QByteArray& raw) {
    berval in{static_cast<ber_len_t>(raw.size()), const_cast<char*>(raw.constData())};
    berval out{0, nullptr};
    if (ldap_bv2escaped_filter_value(&in, &out) != 0)
        return {};
    QByteArray escaped(out.bv_val, static_cast<qsizetype>(out.bv_len));
    ber_memfree(out.bv_val);
    return escaped;
}

QByteArray accountFilter(const KindFilter& kinds) {
    QByteArray filter = "(|";
    if (kinds.users)
        filter += kUserTypes;
    if (kinds.groups)
        filter += kGroupTypes;
    if (kinds.computers)
        filter += kComputerTypes;
    return filter + ")";
}

QList<QByteArray> accountAttributes(const KindFilter& kinds) {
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
    const qint64 type = firstValue(ld, message, "sAMAccountType").toLongLong();
    switch (type) {
        case 805306368:
            entry->kind = DirectoryEntry::Kind::User;
            break;
        case 805306369:
            entry->kind = DirectoryEntry::Kind::Computer;
            break;
        case 268435456:
        case 268435457:
        case 536870912:
        case 536870913:
            entry->kind = DirectoryEntry::Kind::Group;
            break;
        default:
            return {};
    }
    entry->name = QString::fromUtf8(firstValue(ld, message, "sAMAccountName"));
    if (entry->name.isEmpty())
        return {};
    if (entry->kind == DirectoryEntry::Kind::User) {
        entry->fullName = QString::fromUtf8(firstValue(ld, message, "displayName"));
        const auto control =
            static_cast<std::uint32_t>(firstValue(ld, message, "userAccountControl").toLongLong());
        const auto computed = static_cast<std::uint32_t>(
            firstValue(ld, message, "msDS-User-Account-Control-Computed").toLongLong());
        entry->disabled = control & kAccountDisabled;
        entry->locked = computed & kLockedOut;
    } else if (entry->kind == DirectoryEntry::Kind::Group) {
        entry->groupType = ShownGroupType(
            static_cast<std::int32_t>(firstValue(ld, message, "groupType").toLongLong()));
    }
    return entry;
}

QString dnsNameOfDn(const QByteArray& dn) {
    QStringList labels;
    for (const QString& rdn : QString::fromUtf8(dn).split(QLatin1Char(',')))
        if (rdn.trimmed().startsWith(QLatin1String("DC="), Qt::CaseInsensitive))
            labels << rdn.trimmed().mid(3);
    return labels.join(QLatin1Char('.'));
}

}  // namespace qmad::adsi::module
