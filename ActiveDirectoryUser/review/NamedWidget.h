#pragma once

#include <QLatin1String>
#include <QString>

namespace qmad::review {

// Gives a control of the review windows its component name and its name for assistive
// technology in one step.
template <class W>
W* named(W* widget, const char* name, const QString& accessible) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessible);
    return widget;
}

}  // namespace qmad::review
