#pragma once

#include <QString>

namespace qmad::rights {

// What an account name or key is about to be used for.
enum class AnsiKeyUse { Grant, CaretakerLink, ServiceAccount };

// The product database keeps account keys in 8-bit (Windows-1252) columns: a character
// outside that code page would be stored as "?", and the row could never be found again.
// Empty when every character fits; otherwise the message that names the account and the
// first character that does not.
QString AnsiKeyRefusal(const QString& account, AnsiKeyUse use);

}  // namespace qmad::rights
