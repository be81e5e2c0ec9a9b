#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

namespace qmad::adsi {

// Bulk questions to the directory that the access review asks: facts of many accounts at
// once, the effective groups of one account and the effective members of one group. Each
// is answered by a few searches on the domain's logged-in session (never one request per
// account or per group), by whichever provider serves the domain.

enum class AccountKind : std::uint8_t { Unknown, User, Group, Computer };

// The state of an account as the review shows it, in the order of precedence used when
// several apply (a disabled account that is also locked reads "disabled").
enum class AccountState : std::uint8_t {
    Active,
    Disabled,
    Locked,
    Expired,
    PasswordMustChange,
    NotFound,
    // The account exists but its state could not be read (a local account without read
    // access to the shadow database).
    Unknown,
};

// A raw groupType as the account tree shows it: 2 global, 4 local (domain local or built-in),
// else the raw value.
inline std::int32_t ShownGroupType(std::int32_t groupType) {
    if (groupType & 0x2)
        return 2;
    if (groupType & (0x4 | 0x1))
        return 4;
    return groupType;
}

struct AccountFacts {
    QString requested;  // the name as asked
    QString name;       // the account's name as the directory gives it (empty: not found)
    AccountKind kind = AccountKind::Unknown;
    std::int32_t groupType = 0;  // raw groupType attribute of a group
    QString displayName;
    AccountState state = AccountState::NotFound;
    // A user's flags as the account objects report them (IADsUser AccountDisabled and
    // IsAccountLocked), for callers that show accounts as a listing does.
    bool disabled = false;
    bool locked = false;
};

// One group an account belongs to, directly or through other groups: `chain` runs from the
// group the account is a direct member of to `group` itself (one element: a direct
// membership).
struct GroupMembership {
    QString group;  // sAMAccountName
    QStringList chain;
};

struct AccountQuery {
    enum class Operation : std::uint8_t {
        Facts,         // facts of `names` (any number; batched and paged)
        Groups,        // effective groups of names[0] with their chains
        GroupMembers,  // effective user members of the group names[0], nesting included
    };
    Operation operation = Operation::Facts;
    QString domain;  // as logged into ("WinNT://<domain>")
    QStringList names;
};

struct AccountQueryResult {
    QVector<AccountFacts> facts;      // Facts: one per distinct name asked, in order
    QVector<GroupMembership> groups;  // Groups
    QStringList members;              // GroupMembers: the user names
    bool accountFound = false;        // Groups, GroupMembers: names[0] exists
    // Every operation: the names the domain answers to (its NetBIOS and DNS names, or this
    // machine's host name), so that a key written with either is known as the domain's.
    QStringList domainNames;
};

}  // namespace qmad::adsi
