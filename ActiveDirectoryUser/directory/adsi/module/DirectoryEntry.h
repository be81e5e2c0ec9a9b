#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "AccountQuery.h"
#include "AdsStatus.h"

namespace qmad::adsi::module {

// One account as the providers deliver it: only what the callers read, so that a listing of
// a big domain stays small in memory.
struct DirectoryEntry {
    using Kind = AccountKind;  // never Unknown: such an entry is not delivered
    Kind kind = Kind::User;
    bool disabled = false;
    bool locked = false;
    std::int32_t groupType = 0;  // already mapped: 2 global, 4 local, else the raw value
    QString name;
    QString fullName;
};
using EntryPtr = std::shared_ptr<const DirectoryEntry>;

// The kinds a container Filter asks for ("user", "group", "computer"; case ignored). An
// empty filter asks for all; names of other classes match nothing.
struct KindFilter {
    bool users = true, groups = true, computers = true;
    static KindFilter fromClassNames(const QStringList& classNames);
    bool accepts(DirectoryEntry::Kind kind) const;
    bool none() const { return !users && !groups && !computers; }
};

// A source of entries for one enumeration (a container's listing, in the platform's order).
class EntryStream {
public:
    virtual ~EntryStream() = default;
    // S_OK with the next entry, S_FALSE at the end, a failure status otherwise.
    virtual HRESULT next(EntryPtr& entry) = 0;
};

}  // namespace qmad::adsi::module
