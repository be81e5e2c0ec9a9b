/*
 * Checks whether an account name can be encoded in Windows-1252. When it cannot, it builds a
 * Swedish message naming the account, what it was meant for and the first character that fails.
 * The whole name is tried first, and only when that conversion throws is it scanned one character
 * or surrogate pair at a time.
 */
#include "AnsiAccountKey.h"

#include "Windows1252Codec.h"

namespace qmad::rights {

namespace {

QString purposeText(AnsiKeyUse use) {
    switch (use) {
        case AnsiKeyUse::Grant:
            return QStringLiteral("få rättigheter");
        case AnsiKeyUse::CaretakerLink:
            return QStringLiteral("kopplas till en vårdgivare");
        case AnsiKeyUse::ServiceAccount:
            return QStringLiteral("bli tjänstekonto");
    }
    return {};
}

// Tries the conversion and turns its exception into false, discarding the converted bytes.
bool fits(const QString& character) {
    try {
        ToWindows1252(character);
        return true;
    } catch (const EWindows1252Error&) {
        return false;
    }
}

}  // namespace

QString AnsiKeyRefusal(const QString& account, AnsiKeyUse use) {
    if (fits(account))
        return {};
    for (qsizetype i = 0; i < account.size(); ++i) {
        // A surrogate pair is one character.
        const qsizetype length = account.at(i).isHighSurrogate() && i + 1 < account.size() ? 2 : 1;
        const QString character = account.mid(i, length);
        if (fits(character)) {
            i += length - 1;
            continue;
        }
        const char32_t code = length == 2 ? QChar::surrogateToUcs4(account.at(i), account.at(i + 1))
                                          : account.at(i).unicode();
        return QStringLiteral(
                   "Kontot \"%1\" kan inte %2: tecknet \"%3\" (U+%4) finns inte i "
                   "teckenuppsättningen Windows-1252, som databasen lagrar kontonamn "
                   "i. Namnet skulle sparas förvanskat och raden skulle aldrig kunna "
                   "hittas igen.")
            .arg(account, purposeText(use), character,
                 QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, u'0'));
    }
    return {};
}

}  // namespace qmad::rights
