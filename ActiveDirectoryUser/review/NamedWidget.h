#pragma once

#include <QLabel>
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

// A result line: its text, also as its description for assistive technology (a label with
// a name of its own exposes only that name).
inline void showReadable(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleDescription(text);
}

}  // namespace qmad::review
