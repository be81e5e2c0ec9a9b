#pragma once

#include <QString>
#include <QVector>

#include "AdsStatus.h"
#include "DirectoryEntry.h"
#include "DirectoryOptions.h"

namespace qmad::adsi::module {

// This machine's account database through the C library: the system's (getpwent, getgrent,
// getspent) or, when the options name them, passwd/group/shadow files of that format.
struct LocalAccounts {
    QVector<EntryPtr> users;   // in the database's order
    QVector<EntryPtr> groups;  // groupType 4 (local groups)
    bool shadowReadable = false;
};

LocalAccounts readLocalAccounts(const DirectoryOptions& options);
// The user or group of a name (case ignored as on the platform; the exact spelling wins).
EntryPtr findAccount(const LocalAccounts& accounts, const QString& name);

// The host name this provider answers to (case ignored).
QString localHostName();
bool namesThisMachine(const QString& domain);

// Checks a password against the shadow entry with crypt(3). S_OK only for a match; a refusal
// when the shadow database cannot be read, the account has no usable password hash, is
// locked or has expired.
HRESULT checkLocalPassword(const DirectoryOptions& options, const QString& userName,
                           const QString& password);

}  // namespace qmad::adsi::module
