/*
 * Answers account queries from the local passwd, group and shadow databases. A facts query reads
 * the accounts and the set of must-change users, then appends one AccountFacts for each distinct
 * requested name, compared case-folded. Each user's state comes from the locked and expired flags,
 * shadow readability and the must-change set. A groups or members query looks up only the first
 * name, then builds membership maps from the group database's member lists and each user's primary
 * group. The result is reset first and always names this host as its only domain.
 */
#include "LocalAccountQuery.h"

#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <QHash>
#include <QSet>
#include <cstdio>
#include <functional>

#include "LocalAccounts.h"

namespace qmad::adsi::module {

namespace {

// Group memberships of this machine: supplementary members from the group database, the
// primary group from the user's own record. Local groups do not nest.
struct Memberships {
    QHash<QString, QStringList> groupsOfUser;  // user -> group names
    QHash<QString, QStringList> usersOfGroup;  // group -> user names
};

// Groups are walked before users so the gid-to-name table is complete when primary groups are
// resolved.
Memberships readMemberships(const DirectoryOptions& options) {
    Memberships m;
    QHash<gid_t, QString> groupName;
    forEachRecord<group>(options.localGroupFile, fgetgrent, setgrent, getgrent, endgrent,
                         [&](const group& g) {
                             const QString name = QString::fromUtf8(g.gr_name);
                             groupName.insert(g.gr_gid, name);
                             // gr_mem is a null-terminated array; a null pointer means the group
                             // has no listed members.
                             for (char** member = g.gr_mem; member && *member; ++member) {
                                 const QString user = QString::fromUtf8(*member);
                                 m.groupsOfUser[user].append(name);
                                 m.usersOfGroup[name].append(user);
                             }
                         });
    forEachRecord<passwd>(options.localPasswdFile, fgetpwent, setpwent, getpwent, endpwent,
                          [&](const passwd& p) {
                              const QString user = QString::fromUtf8(p.pw_name);
                              const QString name = groupName.value(p.pw_gid);
                              // A primary gid with no group record gives an empty name and is
                              // skipped. A primary group that is already listed as supplementary
                              // is not added again, so alice with gid 100 "staff" who also appears
                              // in staff's member list gets "staff" once.
                              if (name.isEmpty() || m.groupsOfUser.value(user).contains(name))
                                  return;
                              m.groupsOfUser[user].append(name);
                              m.usersOfGroup[name].append(user);
                          });
    return m;
}

// Users whose password must be changed at the next login (last change day 0).
QSet<QString> mustChange(const DirectoryOptions& options) {
    QSet<QString> names;
    // With no override file and an unreadable /etc/shadow, the set stays empty and no user is
    // reported as having to change the password.
    if (options.localShadowFile.isEmpty() && ::access("/etc/shadow", R_OK) != 0)
        return names;
    forEachRecord<spwd>(options.localShadowFile, fgetspent, setspent, getspent, endspent,
                        [&](const spwd& s) {
                            if (s.sp_lstchg == 0)
                                names.insert(QString::fromUtf8(s.sp_namp));
                        });
    return names;
}

}  // namespace

HRESULT localQueryAccounts(const DirectoryOptions& options, const AccountQuery& query,
                           AccountQueryResult& result) {
    // The reset clears everything left from an earlier use of the same result object.
    result = AccountQueryResult();
    result.domainNames = QStringList{localHostName()};
    const LocalAccounts accounts = readLocalAccounts(options);
    if (query.operation == AccountQuery::Operation::Facts) {
        const QSet<QString> changing = mustChange(options);
        QSet<QString> asked;
        for (const QString& name : query.names) {
            // Duplicates are dropped case-insensitively: asking for "Bob" and "bob" yields one
            // entry, for "Bob".
            if (asked.contains(name.toCaseFolded()))
                continue;
            asked.insert(name.toCaseFolded());
            AccountFacts f;
            f.requested = name;
            // A name that matches no account still gets an entry in which only requested is set.
            if (const EntryPtr e = findAccount(accounts, name)) {
                f.name = e->name;
                f.displayName = e->fullName;
                f.kind = e->kind;
                if (e->kind == DirectoryEntry::Kind::Group) {
                    f.groupType = e->groupType;
                    // Groups carry no lock or expiry here, so they are always reported Active.
                    f.state = AccountState::Active;
                } else {
                    f.disabled = e->disabled;
                    f.locked = e->locked;
                    // This machine's "disabled" is a passed expiry date. Both are kept in the
                    // shadow database: without read access to it they are not known.
                    f.state = !accounts.shadowReadable     ? AccountState::Unknown
                              : e->locked                  ? AccountState::Locked
                              : e->disabled                ? AccountState::Expired
                              : changing.contains(e->name) ? AccountState::PasswordMustChange
                                                           : AccountState::Active;
                }
            }
            result.facts.append(f);
        }
        return S_OK;
    }
    // Groups and members queries need a name to look up.
    if (query.names.isEmpty())
        return E_INVALIDARG;
    const EntryPtr account = findAccount(accounts, query.names.first());
    // An unknown account is not an error: S_OK with accountFound false and empty lists.
    if (!account)
        return S_OK;
    result.accountFound = true;
    const Memberships m = readMemberships(options);
    if (query.operation == AccountQuery::Operation::Groups) {
        // The lookup uses the account's own spelling from findAccount, so "ALICE" finds alice's
        // groups. Each group's nesting list holds only itself, since local groups do not nest.
        for (const QString& g : m.groupsOfUser.value(account->name))
            result.groups.append({g, {g}});
    } else {
        // A name that is no group's gives an empty member list.
        result.members = m.usersOfGroup.value(account->name);
    }
    return S_OK;
}

}  // namespace qmad::adsi::module
