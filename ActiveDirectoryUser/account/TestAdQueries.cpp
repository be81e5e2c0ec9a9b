/*
 * Builds the texts of the directory test window: list entries and their account names, the user
 * name filter, and the query texts sent to the directory query provider, where every inserted
 * value goes through QuotedDsValue. GroupNameOfMember takes a group name out of a distinguished
 * name. It tries the LDAP library's DN parser first and, when that gives nothing, slices the text
 * between "CN=" and the first comma.
 */
#include "TestAdQueries.h"

#include <ldap.h>

#include "DsDialect.h"

namespace qmad::account {

using qmad::dsquery::QuotedDsValue;

namespace {

QString ldapPath(const QString& domain) {
    return QuotedDsValue(QStringLiteral("LDAP://") + domain);
}

// The first RDN's value when it is a common name ("CN=Smith\, John,OU=..." -> "Smith, John").
std::optional<QString> firstCommonName(const QString& dn) {
    const QByteArray utf8 = dn.toUtf8();
    LDAPDN parsed = nullptr;
    if (ldap_str2dn(utf8.constData(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS || !parsed) {
        return std::nullopt;
    }
    std::optional<QString> name;
    // Only the first attribute of the first RDN is read; a parsed DN with no RDN yields no value.
    if (parsed[0] && parsed[0][0]) {
        const LDAPAVA* ava = parsed[0][0];
        const QByteArray type(ava->la_attr.bv_val, static_cast<qsizetype>(ava->la_attr.bv_len));
        // A binary (hex-encoded) value is not turned into text, so no value results.
        if (type.compare("CN", Qt::CaseInsensitive) == 0 && !(ava->la_flags & LDAP_AVA_BINARY))
            name = QString::fromUtf8(ava->la_value.bv_val,
                                     static_cast<qsizetype>(ava->la_value.bv_len));
    }
    ldap_dnfree(parsed);
    return name;
}

}  // namespace

bool NameFilterOn(const QString& filterText) {
    if (filterText.isEmpty())
        return false;
    const QChar first = filterText.front();
    // Examples: "" and " " give false, "  " and "a" give true, and "\tx" gives false because a tab
    // sorts below a blank.
    return first > u' ' || (first == u' ' && filterText.size() > 1);
}

bool MatchesNameFilter(const QString& name, const QString& filterText) {
    return name.toLower().contains(filterText.toLower());
}

QString UserEntryText(const QString& name, const QString& fullName) {
    // Example: "JDoe" and "John Doe" give "jdoe: John Doe", from which AccountNameOfEntry gives
    // back "jdoe".
    return name.toLower() + QStringLiteral(": ") + fullName;
}

QString AccountNameOfEntry(const QString& entryText) {
    const qsizetype colon = entryText.indexOf(u':');
    return colon < 0 ? QString() : entryText.left(colon);
}

QStringList DisplayNameQuery(const QString& domain, const QString& accountName) {
    return {QStringLiteral("SELECT displayname FROM ") + ldapPath(domain) +
                QStringLiteral(" WHERE sAMAccountName = ") + QuotedDsValue(accountName),
            QStringLiteral("AND objectClass = 'user'")};
}

QStringList MemberOfQuery(const QString& domain, const QString& accountName) {
    return {QStringLiteral("SELECT memberOf FROM ") + ldapPath(domain) +
            QStringLiteral(" WHERE sAMAccountName = ") + QuotedDsValue(accountName)};
}

QStringList GroupQuery(const QString& domain, const QString& groupName) {
    return {QStringLiteral("SELECT sAMAccountName, name FROM ") + ldapPath(domain) +
                QStringLiteral(" WHERE objectClass = 'Group'"),
            QStringLiteral("AND name = ") + QuotedDsValue(groupName)};
}

std::optional<QString> GroupNameOfMember(const QString& memberOfValue) {
    const qsizetype cn = memberOfValue.indexOf(QStringLiteral("CN="));
    const qsizetype comma = memberOfValue.indexOf(u',');
    if (cn < 0 || comma < 0)
        return std::nullopt;
    if (cn == 0) {
        // A well-formed name: its escapes undone, a "\," inside the name kept.
        if (auto name = firstCommonName(memberOfValue))
            return name;
    }
    const qsizetype start = cn + 3;
    // Plain slice. For example, "CN=Admins,DC=corp" gives start 3 and comma 9, so "Admins". A
    // first comma that lies before the "CN=" value gives an empty text, not nullopt.
    return comma < start ? QString() : memberOfValue.mid(start, comma - start);
}

}  // namespace qmad::account
