#pragma once

#include <QString>
#include <QVariant>

namespace qmad::directory {

// Case changes of directory names (search filter and group entry texts): each character by
// itself, as the 8-bit code page's one-to-one rules do (so "ß" stays "ß", lengths never
// change).
QString AnsiLowerCase(const QString& text);
QString AnsiUpperCase(const QString& text);

// The search box's name filter. It is on when the text, as typed, sorts after a single blank:
// not empty, not exactly one blank, not starting with a control character. Then a name
// passes when it contains the text anywhere, case ignored; otherwise every name passes.
class NameFilter {
public:
    explicit NameFilter(const QString& searchText);
    bool isOn() const { return on_; }
    bool accepts(const QString& name) const;

private:
    bool on_ = false;
    QString lowerText_;
};

// Entry texts: "name: full name" (an empty full name leaves "name: "), and
// "NAME: (type text)".
QString UserEntryText(const QString& name, const QString& fullName);
QString GroupEntryText(const QString& name, const QString& groupTypeText);

// "Global Grupp" for exactly 2, "Local Grupp" for exactly 4, "Okänd" for anything else
// (further bits set, or a value that is no integer).
QString GroupTypeText(const QVariant& groupType);

}  // namespace qmad::directory
