/*
 * Text rules for linking a caretaker, with no database access: the name taken from an account tree
 * entry, its USERS.USNAME form, and the account key length check.
 */
#include "CaretakerRules.h"

namespace qmad::caretaker {

namespace {

// Blanks and control characters, as the 8-bit texts of the directory entries know them.
bool isBlankOrControl(QChar c) {
    // Space and every code point below it count, so tab, CR and LF are trimmed; a non-breaking
    // space (0xA0) is kept.
    return c.unicode() <= 0x20;
}

QString trimBlanksAndControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlankOrControl(text.at(first)))
        ++first;
    while (last > first && isBlankOrControl(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

}  // namespace

QString caretakerNameOf(const QString& entryText) {
    const qsizetype separator = entryText.indexOf(QStringLiteral(": "));
    if (separator < 0)
        return {};
    // Only the first ": " splits: "anna:  Anna Berg\r" gives "Anna Berg".
    return trimBlanksAndControls(entryText.mid(separator + 2));
}

QString userNameOf(const QString& caretakerName) {
    // right() drops the start of the name: a 25-character name loses its first 5 characters.
    return caretakerName.size() <= kUserNameMaxLength ? caretakerName
                                                      : caretakerName.right(kUserNameMaxLength);
}

bool accountKeyFits(const QString& accountKey) {
    return accountKey.size() <= kAccountKeyMaxLength;
}

}  // namespace qmad::caretaker
