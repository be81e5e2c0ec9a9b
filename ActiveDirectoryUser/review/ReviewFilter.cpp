/*
 * Tests a line against the filter: every set criterion must hold, and a product or state of -1
 * puts no limit on it.
 */
#include "ReviewFilter.h"

namespace qmad::review {

bool ReviewFilter::accepts(const ReviewLine& line) const {
    if (product >= 0 && line.product != product)
        return false;
    if (state >= 0 && static_cast<int>(line.state) != state)
        return false;
    if (onlyProblems && !isProblem(line.state))
        return false;
    // A text that is blank after trimming accepts the line. Otherwise any of the three fields
    // containing it, with case ignored, is enough.
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return true;
    for (const QString* field : {&line.key, &line.displayName, &line.kindText})
        if (field->contains(wanted, Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace qmad::review
