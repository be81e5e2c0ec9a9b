/*
 * Gives directory names their case changes, decides which names pass the search box, and builds
 * the texts shown for users and groups. AnsiLowerCase and AnsiUpperCase rely on one character
 * walker; NameFilter applies the lower-case one to the search text once and to each name it tests,
 * and GroupEntryText applies the upper-case one.
 */
#include "AccountTexts.h"

namespace qmad::directory {

namespace {

template <class Map>
QString mapEachCharacter(const QString& text, Map map) {
    // Walks the UTF-16 text and maps each character alone: a valid surrogate pair goes to the map
    // as one code point and is written back as a pair. A lone surrogate or a BMP character is
    // mapped as its single unit. Both maps here keep a code point on its own side of 0xFFFF, so
    // the result has the input's length.
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t mapped = map(QChar::surrogateToUcs4(c, text.at(i + 1)));
            result.append(QChar::highSurrogate(mapped));
            result.append(QChar::lowSurrogate(mapped));
            ++i;
        } else {
            result.append(QChar(static_cast<char16_t>(map(c.unicode()))));
        }
    }
    return result;
}

}  // namespace

QString AnsiLowerCase(const QString& text) {
    return mapEachCharacter(text, [](char32_t c) {
        const char32_t lower = QChar::toLower(c);
        // Keep the text's length: a mapping across the BMP boundary is not taken.
        return (c <= 0xFFFF) == (lower <= 0xFFFF) ? lower : c;
    });
}

QString AnsiUpperCase(const QString& text) {
    return mapEachCharacter(text, [](char32_t c) {
        const char32_t upper = QChar::toUpper(c);
        return (c <= 0xFFFF) == (upper <= 0xFFFF) ? upper : c;
    });
}

// The search text is compared as typed, before lowering: "" sorts before " " and " " equals it, so
// both leave the filter off, while "a" sorts after it and turns it on.
NameFilter::NameFilter(const QString& searchText)
    : on_(QString::compare(searchText, QStringLiteral(" "), Qt::CaseSensitive) > 0),
      lowerText_(AnsiLowerCase(searchText)) {}

bool NameFilter::accepts(const QString& name) const {
    // A lowered substring test, so case is ignored both ways: the filter "Adm" becomes "adm" and
    // passes "SysAdmin", lowered to "sysadmin".
    return !on_ || AnsiLowerCase(name).contains(lowerText_, Qt::CaseSensitive);
}

QString UserEntryText(const QString& name, const QString& fullName) {
    return name + QStringLiteral(": ") + fullName;
}

QString GroupEntryText(const QString& name, const QString& groupTypeText) {
    return AnsiUpperCase(name) + QStringLiteral(": (") + groupTypeText + QStringLiteral(")");
}

QString GroupTypeText(const QVariant& groupType) {
    bool isNumber = false;
    // A value that does not convert to an integer leaves isNumber false and falls through to
    // "Okänd".
    const qlonglong value = groupType.toLongLong(&isNumber);
    if (isNumber && value == 2)
        return QStringLiteral("Global Grupp");
    if (isNumber && value == 4)
        return QStringLiteral("Local Grupp");
    return QStringLiteral("Okänd");
}

}  // namespace qmad::directory
