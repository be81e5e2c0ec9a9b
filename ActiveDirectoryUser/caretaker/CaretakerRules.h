#pragma once

#include <QString>

namespace qmad::caretaker {

// ADUSERNAME holds at most this many characters; a longer account key cannot be linked.
inline constexpr int kAccountKeyMaxLength = 40;
// USERS.USNAME as the editor writes it.
inline constexpr int kUserNameMaxLength = 20;

// The caretaker name of an account tree entry: the text after the first ": ", with blanks
// and control characters removed at both ends. For a user entry ("name: full name") it is
// the full name; empty when the text holds no ": ".
QString caretakerNameOf(const QString& entryText);

// USERS.USNAME for a caretaker name: the name itself, or its last 20 characters.
QString userNameOf(const QString& caretakerName);

bool accountKeyFits(const QString& accountKey);

}  // namespace qmad::caretaker
