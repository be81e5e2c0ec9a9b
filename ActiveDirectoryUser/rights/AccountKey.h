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

}  // namespace qmad::rights
