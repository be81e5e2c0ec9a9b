#pragma once

#include <QString>
#include <QVector>
#include <cstdio>
#include <memory>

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

// A passwd, group or shadow file opened for reading, closed with its owner.
struct LocalFileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using LocalFile = std::unique_ptr<FILE, LocalFileCloser>;
LocalFile openLocalFile(const QString& path);

// Walks the system database or, when `file` is set, that file, with the matching C library
// calls (fgetpwent and setpwent/getpwent/endpwent, and so on).
template <class Record, class Visit>
void forEachRecord(const QString& file, Record* (*fileNext)(FILE*), void (*open)(),
                   Record* (*next)(), void (*close)(), Visit visit) {
    if (!file.isEmpty()) {
        LocalFile f = openLocalFile(file);
        if (!f)
            return;
        while (Record* r = fileNext(f.get()))
            visit(*r);
        return;
    }
    open();
    while (Record* r = next())
        visit(*r);
    close();
}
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
