#include "LdapAccountQuery.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <functional>

#include "LdapSession.h"
#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

// Names per search filter: big enough that 2,000 rights rows take a handful of searches,
// small enough to stay far below the servers' request size limits.
constexpr int kNamesPerFilter = 400;
constexpr int kPageSize = 1000;

// In-chain matching: the server resolves nested membership itself.
constexpr const char* kInChain = "1.2.840.113556.1.4.1941";

constexpr std::uint32_t kPasswordExpired = 0x800000;         // msDS-User-Account-Control-Computed
constexpr qint64 kNeverExpires = 0x7FFFFFFFFFFFFFFFLL;       // accountExpires
constexpr qint64 kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns units

QByteArray escaped(const QString& value) {
    return escapedFilterValue(value.toUtf8());
}

QByteArrayList values(LDAP* ld, LDAPMessage* entry, const char* attribute) {
    QByteArrayList list;
    berval** v = ldap_get_values_len(ld, entry, attribute);
    if (!v)
        return list;
    for (int i = 0; v[i]; ++i)
        list << QByteArray(v[i]->bv_val, static_cast<qsizetype>(v[i]->bv_len));
    ldap_value_free_len(v);
    return list;
}

QByteArray dnOf(LDAP* ld, LDAPMessage* entry) {
    char* dn = ldap_get_dn(ld, entry);
    QByteArray result(dn ? dn : "");
    ldap_memfree(dn);
    return result;
}

// One search of the whole domain, read page by page; each entry goes to `visit`.
HRESULT pagedSearch(LdapSession& session, const QByteArray& filter,
                    const QList<QByteArray>& attributes,
                    const std::function<void(LDAP*, LDAPMessage*)>& visit) {
    return session.pagedSearch(filter, attributes, kPageSize, visit);
}

// The state of a user entry, given its userAccountControl and computed flags.
AccountState userState(LDAP* ld, LDAPMessage* e, std::uint32_t control, std::uint32_t computed) {
    if (control & kAccountDisabled)
        return AccountState::Disabled;
    if (computed & kLockedOut)
        return AccountState::Locked;
    const qint64 expires = firstValue(ld, e, "accountExpires").toLongLong();
    if (expires != 0 && expires != kNeverExpires) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch() * 10000 + kFileTimeUnixEpoch;
        if (expires <= now)
            return AccountState::Expired;
    }
    const QByteArray pwdLastSet = firstValue(ld, e, "pwdLastSet");
    if ((!pwdLastSet.isEmpty() && pwdLastSet.toLongLong() == 0) || (computed & kPasswordExpired))
        return AccountState::PasswordMustChange;
    return AccountState::Active;
}

const QList<QByteArray> kFactAttributes{"sAMAccountName",
                                        "sAMAccountType",
                                        "objectClass",
                                        "displayName",
                                        "groupType",
                                        "userAccountControl",
                                        "msDS-User-Account-Control-Computed",
                                        "accountExpires",
                                        "pwdLastSet"};

HRESULT facts(LdapSession& session, const QStringList& names, AccountQueryResult& result) {
    // One line per distinct name (as the directory compares them: case ignored).
    QHash<QString, qsizetype> lineOf;
    for (const QString& name : names) {
        const QString folded = name.toCaseFolded();
        if (lineOf.contains(folded))
            continue;
        lineOf.insert(folded, result.facts.size());
        AccountFacts f;
        f.requested = name;
        result.facts.append(f);
    }
    const QByteArray kinds = accountFilter(KindFilter());
    for (qsizetype start = 0; start < result.facts.size(); start += kNamesPerFilter) {
        QByteArray filter = "(&" + kinds + "(|";
        const qsizetype end = std::min(result.facts.size(), start + kNamesPerFilter);
        for (qsizetype i = start; i < end; ++i)
            filter += "(sAMAccountName=" + escaped(result.facts[i].requested) + ")";
        filter += "))";
        const HRESULT hr =
            pagedSearch(session, filter, kFactAttributes, [&](LDAP* ld, LDAPMessage* e) {
                const QString name = QString::fromUtf8(firstValue(ld, e, "sAMAccountName"));
                const auto line = lineOf.constFind(name.toCaseFolded());
                if (line == lineOf.constEnd())
                    return;
                AccountFacts& f = result.facts[*line];
                f.name = name;
                f.kind = accountKindOf(firstValue(ld, e, "sAMAccountType").toLongLong());
                f.displayName = QString::fromUtf8(firstValue(ld, e, "displayName"));
                if (f.kind == AccountKind::Group) {
                    f.groupType =
                        static_cast<std::int32_t>(firstValue(ld, e, "groupType").toLongLong());
                    f.state = AccountState::Active;
                } else {
                    const auto control = static_cast<std::uint32_t>(
                        firstValue(ld, e, "userAccountControl").toLongLong());
                    const auto computed = static_cast<std::uint32_t>(
                        firstValue(ld, e, "msDS-User-Account-Control-Computed").toLongLong());
                    f.state = userState(ld, e, control, computed);
                    f.disabled = control & kAccountDisabled;
                    f.locked = computed & kLockedOut;
                }
            });
        if (Failed(hr))
            return hr;
    }
    return S_OK;
}

// One account as the membership questions need it.
struct AccountEntry {
    QByteArray dn;
    QByteArrayList memberOf;  // direct groups, without the primary group
    QByteArray sid;           // objectSid, binary
    qint64 primaryGroupId = 0;
};

// The account of a name; S_FALSE when there is none.
HRESULT findAccount(LdapSession& session, const QString& name, AccountEntry& account) {
    account = AccountEntry();
    const QByteArray filter =
        "(&" + accountFilter(KindFilter()) + "(sAMAccountName=" + escaped(name) + "))";
    const HRESULT hr =
        pagedSearch(session, filter, {"sAMAccountName", "memberOf", "objectSid", "primaryGroupID"},
                    [&](LDAP* ld, LDAPMessage* e) {
                        if (!account.dn.isEmpty())
                            return;
                        account.dn = dnOf(ld, e);
                        account.memberOf = values(ld, e, "memberOf");
                        account.sid = firstValue(ld, e, "objectSid");
                        account.primaryGroupId = firstValue(ld, e, "primaryGroupID").toLongLong();
                    });
    if (Failed(hr))
        return hr;
    return account.dn.isEmpty() ? S_FALSE : S_OK;
}

// A binary value as a filter value: every byte escaped.
QByteArray escapedBinary(const QByteArray& raw) {
    QByteArray out;
    out.reserve(raw.size() * 3);
    for (const char c : raw)
        out += '\\' + QByteArray(1, c).toHex();
    return out;
}

// The relative id of an account of a domain (S-1-5-21-a-b-c-RID), the number a user's
// primaryGroupID holds; 0 for any other SID (a built-in group's, for one).
quint32 domainRidOf(const QByteArray& sid) {
    const auto* p = reinterpret_cast<const uchar*>(sid.constData());
    const bool domainAccount =
        sid.size() == 8 + 5 * 4 && p[0] == 1 && p[1] == 5 &&
        QByteArray::fromRawData(sid.constData() + 2, 6) == QByteArray("\0\0\0\0\0\5", 6) &&
        p[8] == 21 && p[9] == 0 && p[10] == 0 && p[11] == 0;
    if (!domainAccount)
        return 0;
    p += sid.size() - 4;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The SID of another account of the same domain: the last sub-authority replaced.
QByteArray sidWithRid(const QByteArray& sid, quint32 rid) {
    if (domainRidOf(sid) == 0)
        return {};
    QByteArray result = sid;
    for (int i = 0; i < 4; ++i)
        result[result.size() - 4 + i] = static_cast<char>((rid >> (8 * i)) & 0xFF);
    return result;
}

QString dnKey(const QByteArray& dn) {
    return QString::fromUtf8(dn).toCaseFolded();
}

// The groups of an account at any depth. The primary group (Domain Users, as a rule) is not in
// any member attribute, so in-chain matching on the account never returns it nor the groups it
// is in: it is looked up by its SID and its own groups are asked for beside the account's.
HRESULT groups(LdapSession& session, const QString& name, AccountQueryResult& result) {
    AccountEntry account;
    HRESULT hr = findAccount(session, name, account);
    if (hr != S_OK)
        return Failed(hr) ? hr : S_OK;
    result.accountFound = true;

    // Every group the account is in, at any depth, with the groups each is directly in.
    struct Group {
        QString name;
        QByteArrayList parents;
    };
    QHash<QString, Group> all;
    const QByteArray primarySid =
        account.primaryGroupId > 0
            ? sidWithRid(account.sid, static_cast<quint32>(account.primaryGroupId))
            : QByteArray();
    QByteArray primaryDn;
    const auto collect = [&](LDAP* ld, LDAPMessage* e) {
        const QByteArray dn = dnOf(ld, e);
        if (!primarySid.isEmpty() && firstValue(ld, e, "objectSid") == primarySid)
            primaryDn = dn;
        all.insert(dnKey(dn), {QString::fromUtf8(firstValue(ld, e, "sAMAccountName")),
                               values(ld, e, "memberOf")});
    };
    const QList<QByteArray> groupAttributes{"sAMAccountName", "memberOf", "objectSid"};
    QByteArray filter =
        QByteArray("(member:") + kInChain + ":=" + escaped(QString::fromUtf8(account.dn)) + ")";
    if (!primarySid.isEmpty())
        filter = "(|" + filter + "(objectSid=" + escapedBinary(primarySid) + "))";
    hr = pagedSearch(session, filter, groupAttributes, collect);
    if (Failed(hr))
        return hr;
    if (!primaryDn.isEmpty() && !all[dnKey(primaryDn)].parents.isEmpty()) {
        hr = pagedSearch(
            session,
            QByteArray("(member:") + kInChain + ":=" + escaped(QString::fromUtf8(primaryDn)) + ")",
            groupAttributes, collect);
        if (Failed(hr))
            return hr;
    }

    // Shortest chains first: breadth first from the direct groups.
    QByteArrayList direct = account.memberOf;
    if (!primaryDn.isEmpty())
        direct.append(primaryDn);
    QSet<QString> seen;
    QList<QPair<QString, QStringList>> queue;
    for (const QByteArray& g : direct) {
        const QString k = dnKey(g);
        if (all.contains(k) && !seen.contains(k)) {
            seen.insert(k);
            queue.append({k, {all[k].name}});
        }
    }
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const auto [k, chain] = queue[i];
        result.groups.append({all[k].name, chain});
        for (const QByteArray& parent : all[k].parents) {
            const QString pk = dnKey(parent);
            if (all.contains(pk) && !seen.contains(pk)) {
                seen.insert(pk);
                queue.append({pk, chain + QStringList{all[pk].name}});
            }
        }
    }
    // Groups the server names but no chain reaches: taken as direct.
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (!seen.contains(it.key()))
            result.groups.append({it->name, {it->name}});
    return S_OK;
}

// The users of a group at any depth: members through member attributes (in-chain matching), and
// users whose primary group is the group or one of the groups nested in it, which no member
// attribute names.
HRESULT members(LdapSession& session, const QString& name, AccountQueryResult& result) {
    AccountEntry group;
    HRESULT hr = findAccount(session, name, group);
    if (hr != S_OK)
        return Failed(hr) ? hr : S_OK;
    result.accountFound = true;
    QSet<QString> listed;
    const auto addUser = [&](LDAP* ld, LDAPMessage* e) {
        const QString user = QString::fromUtf8(firstValue(ld, e, "sAMAccountName"));
        if (!listed.contains(user.toCaseFolded())) {
            listed.insert(user.toCaseFolded());
            result.members << user;
        }
    };
    const QByteArray inChain =
        QByteArray("(memberOf:") + kInChain + ":=" + escaped(QString::fromUtf8(group.dn)) + ")";
    const quint32 rid = domainRidOf(group.sid);
    QByteArray users = "(&" + accountTypeTerms(AccountKind::User) + "(|" + inChain;
    if (rid != 0)
        users += "(primaryGroupID=" + QByteArray::number(rid) + ")";
    users += "))";
    // The users and, in the same search, the nested groups whose users may have them as primary.
    QList<quint32> nestedRids;
    hr = pagedSearch(
        session, "(|" + users + "(&(objectClass=group)" + inChain + "))",
        {"sAMAccountName", "sAMAccountType", "objectSid"}, [&](LDAP* ld, LDAPMessage* e) {
            if (accountKindOf(firstValue(ld, e, "sAMAccountType").toLongLong()) ==
                AccountKind::User) {
                addUser(ld, e);
            } else if (const quint32 nested = domainRidOf(firstValue(ld, e, "objectSid"))) {
                nestedRids.append(nested);
            }
        });
    if (Failed(hr))
        return hr;
    for (qsizetype start = 0; start < nestedRids.size(); start += kNamesPerFilter) {
        QByteArray filter = "(&" + accountTypeTerms(AccountKind::User) + "(|";
        const qsizetype end = std::min(nestedRids.size(), start + kNamesPerFilter);
        for (qsizetype i = start; i < end; ++i)
            filter += "(primaryGroupID=" + QByteArray::number(nestedRids[i]) + ")";
        filter += "))";
        hr = pagedSearch(session, filter, {"sAMAccountName"}, addUser);
        if (Failed(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

namespace {

HRESULT queryOnce(LdapSession& session, const AccountQuery& query, AccountQueryResult& result) {
    result = AccountQueryResult();
    switch (query.operation) {
        case AccountQuery::Operation::Facts:
            return facts(session, query.names, result);
        case AccountQuery::Operation::Groups:
            return query.names.isEmpty() ? E_INVALIDARG
                                         : groups(session, query.names.first(), result);
        case AccountQuery::Operation::GroupMembers:
            return query.names.isEmpty() ? E_INVALIDARG
                                         : members(session, query.names.first(), result);
    }
    return E_INVALIDARG;
}

}  // namespace

HRESULT ldapQueryAccounts(LdapSession& session, const AccountQuery& query,
                          AccountQueryResult& result) {
    // A connection the controller closed while the program stood idle is made again by the
    // first search (a question for no account sends none, so it costs nothing); one lost in
    // the middle of the question is asked once more on a new one.
    const HRESULT hr = session.runOnceMoreIfLost([&] { return queryOnce(session, query, result); });
    result.domainNames = session.domainNames();
    return hr;
}

}  // namespace qmad::adsi::module
