#pragma once

#include <QHash>
#include <QString>

#include "DirectoryEntry.h"

namespace qmad::adsi::module {

// The accounts a login's listings fetched (only the attributes the callers read), so that
// binding one of them again costs no round trip. Belongs to one login: the next login of the
// domain starts with an empty one, so a change made meanwhile is seen.
class AccountCache {
public:
    EntryPtr find(const QString& name) const { return accounts_.value(name.toLower()); }
    void remember(const EntryPtr& entry) { accounts_.insert(entry->name.toLower(), entry); }

private:
    QHash<QString, EntryPtr> accounts_;
};

}  // namespace qmad::adsi::module
