/*
 * Builds account keys from an account tree entry's text and reduces keys to one form in which they
 * can be compared. accountKeyOf joins the domain text, a backslash and the entry's trimmed name.
 * comparableAccountKey strips trailing spaces and folds letter case, and sameAccountKey compares
 * two keys in that form.
 */
#include "AccountKey.h"

namespace qmad::rights {

namespace {

// Blanks and control characters: everything at or below the space character.
bool isTrimmed(QChar c) {
    return c.unicode() <= 0x20;
}

}  // namespace

QString accountNameOf(const QString& entryText) {
    // For "  bob : x" the separator is at 6; begin moves past the two blanks to 2 and end steps
    // back over the blank to 5, giving "bob".
    const qsizetype separator = entryText.indexOf(QStringLiteral(": "));
    if (separator < 0) {
        return {};
    }
    qsizetype begin = 0;
    qsizetype end = separator;
    while (begin < end && isTrimmed(entryText.at(begin))) {
        ++begin;
    }
    while (end > begin && isTrimmed(entryText.at(end - 1))) {
        --end;
    }
    return entryText.mid(begin, end - begin);
}

QString accountKeyOf(const QString& domainText, const QString& entryText) {
    return domainText + QLatin1Char('\\') + accountNameOf(entryText);
}

// Only the space character is removed here, unlike accountNameOf, which also drops tabs and
// control characters.
QString withoutTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return text.left(end);
}

QString comparableAccountKey(const QString& key) {
    return withoutTrailingBlanks(key).toCaseFolded();
}

bool sameAccountKey(const QString& a, const QString& b) {
    return comparableAccountKey(a) == comparableAccountKey(b);
}

}  // namespace qmad::rights
