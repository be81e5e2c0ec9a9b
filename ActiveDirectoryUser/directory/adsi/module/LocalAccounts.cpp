/*
 * Reads the local user and group databases into DirectoryEntry lists, and checks typed passwords
 * against shadow hashes. readShadow loads each hash and expiry day first. readLocalAccounts then
 * marks each user locked or expired and records whether shadow could be read, so callers can tell
 * an unknown state from an active one. checkLocalPassword strips a host qualifier, refuses
 * unusable, locked or expired entries, hashes the typed password with crypt_r and compares the
 * result in constant time. findAccount is the name lookup that both listings and queries use.
 */
#include "LocalAccounts.h"

#include <crypt.h>
#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <string.h>
#include <unistd.h>

#include <QByteArray>
#include <QHash>
#include <QSysInfo>
#include <cstdio>
#include <ctime>
#include <memory>

#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

struct ShadowInfo {
    QByteArray hash;
    // The default -1 never counts as expired, because expired requires a day of 1 or later.
    long expire = -1;
};

// Readable shadow entries by name; false when the database cannot be read at all.
bool readShadow(const DirectoryOptions& options, QHash<QString, ShadowInfo>& shadow) {
    // An override file is tested by opening it, the system database by access(). Without this
    // test, forEachRecord would yield nothing and an unreadable database would look empty.
    if (!options.localShadowFile.isEmpty()) {
        LocalFile probe = openLocalFile(options.localShadowFile);
        if (!probe)
            return false;
    } else if (::access("/etc/shadow", R_OK) != 0) {
        return false;
    }
    forEachRecord<spwd>(options.localShadowFile, fgetspent, setspent, getspent, endspent,
                        [&](const spwd& s) {
                            ShadowInfo info;
                            // A null hash is stored as empty, which checkLocalPassword refuses.
                            info.hash = QByteArray(s.sp_pwdp ? s.sp_pwdp : "");
                            info.expire = s.sp_expire;
                            // If a name appears twice, the later record replaces the earlier one.
                            shadow.insert(QString::fromUtf8(s.sp_namp), info);
                        });
    return true;
}

long today() {
    // Whole days since the Unix epoch, the unit of sp_expire: 1,728,000 seconds divided by 86400
    // gives day 20.
    return static_cast<long>(std::time(nullptr) / 86400);
}

// shadow(5): an expiry date of 1 or later that has passed disables the account (0 is ambiguous
// and left alone); a hash starting with "!" is a locked password (passwd -l).
bool expired(const ShadowInfo& s) {
    // With expire 20, the account is expired from day 20 on; with expire 21 it is still valid on
    // day 20.
    return s.expire > 0 && s.expire <= today();
}
bool locked(const ShadowInfo& s) {
    // Any leading "!" counts, so "!!" and "!$6$..." are both locked.
    return s.hash.startsWith('!');
}

}  // namespace

LocalAccounts readLocalAccounts(const DirectoryOptions& options) {
    LocalAccounts accounts;
    QHash<QString, ShadowInfo> shadow;
    accounts.shadowReadable = readShadow(options, shadow);

    forEachRecord<passwd>(options.localPasswdFile, fgetpwent, setpwent, getpwent, endpwent,
                          [&](const passwd& p) {
                              auto e = std::make_shared<DirectoryEntry>();
                              e->kind = DirectoryEntry::Kind::User;
                              e->name = QString::fromUtf8(p.pw_name);
                              const QString gecos = QString::fromUtf8(p.pw_gecos ? p.pw_gecos : "");
                              // Only the first comma field of GECOS is kept: "Alice Smith,Room 1"
                              // gives "Alice Smith"; a null GECOS gives an empty name.
                              e->fullName = gecos.section(QLatin1Char(','), 0, 0);
                              const auto s = shadow.constFind(e->name);
                              // A user with no shadow entry, or with shadow unreadable, stays
                              // neither disabled nor locked.
                              if (s != shadow.constEnd()) {
                                  e->disabled = expired(*s);
                                  e->locked = locked(*s);
                              }
                              accounts.users.append(std::move(e));
                          });
    forEachRecord<group>(options.localGroupFile, fgetgrent, setgrent, getgrent, endgrent,
                         [&](const group& g) {
                             auto e = std::make_shared<DirectoryEntry>();
                             e->kind = DirectoryEntry::Kind::Group;
                             e->name = QString::fromUtf8(g.gr_name);
                             e->groupType = 4;
                             accounts.groups.append(std::move(e));
                         });
    return accounts;
}

QString localHostName() {
    return QSysInfo::machineHostName();
}

bool namesThisMachine(const QString& domain) {
    const QString host = localHostName();
    // An empty host name never matches, not even an empty domain.
    return !host.isEmpty() && domain.compare(host, Qt::CaseInsensitive) == 0;
}

HRESULT checkLocalPassword(const DirectoryOptions& options, const QString& userName,
                           const QString& password) {
    // "HOST\user", "user@host" or plain "user"; another machine's name is not ours to check.
    QString name = userName;
    // The backslash form is checked first, so "HOST\a@b" leaves the name "a@b". The "@" form
    // splits at the last "@", so "a@b@host" checks "host" and leaves "a@b".
    const qsizetype backslash = name.indexOf(QLatin1Char('\\'));
    if (backslash >= 0) {
        if (!namesThisMachine(name.left(backslash)))
            return fail(E_LOGON_FAILURE, QStringLiteral("The user name or password is incorrect."));
        name = name.mid(backslash + 1);
    } else if (const qsizetype at = name.lastIndexOf(QLatin1Char('@')); at >= 0) {
        if (!namesThisMachine(name.mid(at + 1)))
            return fail(E_LOGON_FAILURE, QStringLiteral("The user name or password is incorrect."));
        name = name.left(at);
    }

    QHash<QString, ShadowInfo> shadow;
    // Unlike readLocalAccounts, which marks the state unknown, the password check refuses outright
    // when shadow cannot be read.
    if (!readShadow(options, shadow))
        return fail(E_ACCESSDENIED,
                    QStringLiteral("Access is denied. The password cannot be "
                                   "checked: the shadow database is not readable."));
    // This lookup is exact and case-sensitive, unlike findAccount.
    const auto s = shadow.constFind(name);
    // No entry, no hash, or a hash that no password can produce ("*", "!", "!!..."): refuse.
    if (s == shadow.constEnd() || s->hash.isEmpty() || s->hash.startsWith('*'))
        return fail(E_LOGON_FAILURE, QStringLiteral("The user name or password is incorrect."));
    // Locked is checked before expired, so an account that is both reports being locked out.
    if (locked(*s))
        return fail(E_ACCOUNT_LOCKED_OUT,
                    QStringLiteral("The referenced account is currently "
                                   "locked out and may not be logged on to."));
    if (expired(*s))
        return fail(E_ACCOUNT_EXPIRED, QStringLiteral("The user's account has expired."));

    // make_unique value-initializes the workspace, so its fields start at zero before crypt_r uses
    // it.
    auto data = std::make_unique<crypt_data>();
    QByteArray typed = password.toUtf8();
    // The stored hash is passed as the setting, so crypt_r reuses its algorithm and salt and a
    // match reproduces the whole stored string; a null result becomes empty and is refused.
    const char* result = crypt_r(typed.constData(), s->hash.constData(), data.get());
    const QByteArray computed(result ? result : "");
    // The typed copy and the workspace are wiped before the comparison, on every path.
    explicit_bzero(typed.data(), static_cast<size_t>(typed.size()));
    explicit_bzero(data.get(), sizeof(crypt_data));
    // Constant-time comparison: the hash must not leak through timing.
    bool same =
        !computed.isEmpty() && !computed.startsWith('*') && computed.size() == s->hash.size();
    unsigned char diff = 0;
    // Every byte is compared, with no early exit, so the time taken does not depend on where the
    // first difference lies.
    for (qsizetype i = 0; same && i < computed.size(); ++i)
        diff |= static_cast<unsigned char>(computed[i] ^ s->hash[i]);
    same = same && diff == 0;
    if (!same)
        return fail(E_LOGON_FAILURE, QStringLiteral("The user name or password is incorrect."));
    return S_OK;
}

EntryPtr findAccount(const LocalAccounts& accounts, const QString& name) {
    // Account names are case-insensitive here as on the platform; the exact spelling wins.
    EntryPtr found;
    // Users are searched before groups. An exact match anywhere returns at once; otherwise the
    // first case-insensitive match wins. With user "Bob" and group "bob", asking for "bob" gives
    // the group and asking for "BOB" gives the user.
    for (const auto* list : {&accounts.users, &accounts.groups}) {
        for (const EntryPtr& e : *list) {
            if (e->name == name)
                return e;
            if (!found && e->name.compare(name, Qt::CaseInsensitive) == 0)
                found = e;
        }
    }
    return found;
}

LocalFile openLocalFile(const QString& path) {
    // The "e" mode flag opens the file close-on-exec; a failed open gives a null LocalFile, which
    // tests false.
    return LocalFile(std::fopen(path.toLocal8Bit().constData(), "re"));
}

}  // namespace qmad::adsi::module
