/*
 * Builds the Swedish messages of the caretaker editor, each from fixed text plus the values passed
 * in; CaretakerRecord throws the counter and closed-row texts as DbError.
 */
#include "CaretakerTexts.h"

namespace qmad::caretaker {

const char kLookupFailed[] = "Det gick inte att hämta information om användaren i databasen!";
const char kTypeMissing[] = "Vårdgivartyp måste väljas!";
const char kPostalCodeIncomplete[] =
    "Postnumret är ofullständigt! Skriv tre siffror, sedan eventuellt en siffra eller ett "
    "mellanslag och högst två siffror till, till exempel 123 45 eller 12345.";

// The count and the name are joined in, and "\r\r" sets the advice apart from the reason.
QString duplicateCaretakersText(int count, const QString& caretakerName) {
    return QStringLiteral(
               "Det går inte att avgöra vilken vårdgivare denna användare skall vara kopplad "
               "till eftersom det finns ") +
           QString::number(count) + QStringLiteral(" vårdgivare med samma namn: ") + caretakerName +
           QStringLiteral(
               "!\r\rGå till systemregistret i Morvik/Tessel32 och se till att inga "
               "dubletter av vårdgivare finns!");
}

QString accountKeyTooLongText(const QString& accountKey) {
    // %1 is the key and %2 its length. The 40 is written into the text and not taken from
    // kAccountKeyMaxLength, so both must change together.
    return QStringLiteral(
               "Användaren %1 kan inte kopplas till en vårdgivare eftersom "
               "användarnamnet är %2 tecken långt: vårdgivaren rymmer högst 40 "
               "tecken!")
        .arg(accountKey)
        .arg(accountKey.size());
}

QString counterFailedText(const QString& tableName, const QString& fieldName) {
    // The two-argument arg fills %1 and %2 in one pass, so a '%' inside a table name is not taken
    // as a marker.
    return QStringLiteral(
               "Inget nytt nummer kunde hämtas ur räknaren %1/%2 i FIELDCOUNTERS; "
               "ingenting har sparats.")
        .arg(tableName, fieldName);
}

QString noCaretakerRowText(const QString& queryName) {
    return QStringLiteral("%1: cannot perform this operation on a closed dataset.").arg(queryName);
}

QString failureText(const QString& errorText) {
    // The array holds its non-ASCII letters as UTF-8 bytes, so it is decoded with fromUtf8 before
    // the error text is appended.
    return QString::fromUtf8(kLookupFailed) + QStringLiteral("\r\r") + errorText;
}

QString caretakerSavedText(const QString& accountKey) {
    return QStringLiteral("Vårdgivaren för %1").arg(accountKey);
}

}  // namespace qmad::caretaker
