/*
 * Turns a container's list of class names into a kind filter and tests entry kinds against that
 * filter.
 */
#include "DirectoryEntry.h"

namespace qmad::adsi::module {

KindFilter KindFilter::fromClassNames(const QStringList& classNames) {
    // An empty list keeps the default, which accepts every kind. A non-empty list starts from
    // nothing, so ["printer"] yields a filter that accepts none.
    if (classNames.isEmpty())
        return {};
    KindFilter filter{false, false, false};
    for (const QString& name : classNames) {
        if (name.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0)
            filter.users = true;
        else if (name.compare(QLatin1String("group"), Qt::CaseInsensitive) == 0)
            filter.groups = true;
        else if (name.compare(QLatin1String("computer"), Qt::CaseInsensitive) == 0)
            filter.computers = true;
    }
    return filter;
}

bool KindFilter::accepts(DirectoryEntry::Kind kind) const {
    switch (kind) {
        case DirectoryEntry::Kind::User:
            return users;
        case DirectoryEntry::Kind::Group:
            return groups;
        case DirectoryEntry::Kind::Computer:
            return computers;
        // Unknown falls out of the switch to false, so no filter ever accepts it.
        case DirectoryEntry::Kind::Unknown:
            break;
    }
    return false;
}

}  // namespace qmad::adsi::module
