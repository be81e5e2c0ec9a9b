#pragma once

#include <QString>

namespace qmad::caretaker {

// The editor's messages, shown with ShowInfo.

// A lookup, a save or a commit failed; the error's own text follows after "\r\r".
extern const char kLookupFailed[];
// OK pressed before a caretaker type was chosen.
extern const char kTypeMissing[];
// OK while the postal code does not fit its picture.
extern const char kPostalCodeIncomplete[];

// No caretaker is linked to the account and several carry its full name.
QString duplicateCaretakersText(int count, const QString& caretakerName);
// The account key does not fit the 40 characters of ADUSERNAME.
QString accountKeyTooLongText(const QString& accountKey);
// The error text of OK when a counter of FIELDCOUNTERS gave no number.
QString counterFailedText(const QString& tableName, const QString& fieldName);
// The error text of OK when the lookup left no caretaker row to save.
QString noCaretakerRowText(const QString& queryName);

// The failure message: the sentence, an empty line and the error's own text.
QString failureText(const QString& errorText);
// A written caretaker row as a change waiting in the transaction.
QString caretakerSavedText(const QString& accountKey);

}  // namespace qmad::caretaker
