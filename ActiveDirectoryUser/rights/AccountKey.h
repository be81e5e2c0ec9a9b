#pragma once

#include <QString>

namespace qmad::rights {

// The account name of an account tree entry: the text before the first ": ", with blanks
// and control characters removed at both ends. Empty when the text holds no ": " (the
// hint entries).
QString accountNameOf(const QString& entryText);

// The key of an account in every rights table: the domain text exactly as it reads, one
// backslash, and the entry's account name. Nothing is upper-cased or normalised.
QString accountKeyOf(const QString& domainText, const QString& entryText);

// A text without the blanks at its end (the key column's collation ignores them).
QString withoutTrailingBlanks(const QString& text);

// The form in which two account keys are equal exactly when the rights tables' key column
// holds them for the same account: letter case and trailing blanks ignored, accents not.
// Every comparison of keys outside the database goes through it.
QString comparableAccountKey(const QString& key);
bool sameAccountKey(const QString& a, const QString& b);

}  // namespace qmad::rights
