/*
 * Turns the service account's name and password into the texts stored in ACTIVEDIRUSER, and back
 * again. Each value is converted to Windows-1252 bytes, enciphered by the cipher object and kept
 * as a Latin-1 string with one character per byte, so its length can be checked against the
 * column; StoredPassword reverses these steps for the current row. SaveServiceAccount writes texts
 * that are already enciphered, so EncipherServiceAccount runs first and refuses a bad value before
 * any row is touched.
 */
#include "ServiceAccount.h"

#include "AnsiAccountKey.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "LbClass.h"
#include "Windows1252Codec.h"

namespace qmad::account {

namespace {

bool isBlankOrControl(QChar c) {
    // Only code points 0 to 0x20 count, so space, tab and line breaks are trimmed but a
    // non-breaking space is kept.
    return c.unicode() <= 0x20;
}

QString storedText(TLbBlowfish& cipher, const QString& value, const QString& what, bool secret) {
    std::string bytes;
    try {
        bytes = ToWindows1252(value);
    } catch (const EWindows1252Error& e) {
        // The password's own characters never reach a message.
        throw ServiceAccountRefused(
            secret ? QStringLiteral("%1 innehåller ett tecken som inte kan sparas. Endast tecken "
                                    "ur teckenuppsättningen Windows-1252 kan användas.")
                         .arg(what)
                   : QStringLiteral("%1 kan inte sparas: %2").arg(what, e.text()));
    }
    // Latin-1 maps each enciphered byte to one character, so the length compared here is the byte
    // count, and toLatin1 in StoredPassword gets the same bytes back.
    const QString stored = QString::fromLatin1(cipher.EncryptString(bytes));
    if (stored.size() > kStoredTextColumnWidth)
        throw ServiceAccountRefused(
            QStringLiteral("%1 är för långt för att sparas krypterat i databasen: högst %2 "
                           "tecken, men det har %3.")
                .arg(what)
                .arg(kMaxServiceAccountBytes)
                .arg(bytes.size()));
    return stored;
}

}  // namespace

QString ServiceAccountName(const QString& selectedEntryCaption) {
    // Example: "  jdoe\t: John Doe" has ": " at 7, which leaves "  jdoe\t" and trims it to "jdoe";
    // "jdoe:John" has no ": " and gives an empty name.
    const qsizetype separator = selectedEntryCaption.indexOf(QStringLiteral(": "));
    if (separator < 0)
        return {};
    QString name = selectedEntryCaption.left(separator);
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isBlankOrControl(name.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

QString StoredPassword(TLbBlowfish& cipher, qmad::db::DbQuery& serviceAccount) {
    try {
        const QString stored = serviceAccount.fieldByName(QStringLiteral("QMPASSWORD")).asString();
        return FromWindows1252(cipher.DecryptString(stored.toLatin1().toStdString()));
    } catch (...) {
        // Any failure gives an empty password rather than an error, so the editor still opens: a
        // missing field, a damaged text or a failed conversion.
        return {};
    }
}

StoredServiceAccount EncipherServiceAccount(TLbBlowfish& cipher, const QString& userName,
                                            const QString& password) {
    StoredServiceAccount stored;
    // The name is an account name like any other: refused in the same words.
    const QString refusal =
        qmad::rights::AnsiKeyRefusal(userName, qmad::rights::AnsiKeyUse::ServiceAccount);
    // The name is checked before anything is enciphered, and it is enciphered before the password,
    // so a bad password throws only after the name's work is done, still before any write.
    if (!refusal.isEmpty())
        throw ServiceAccountRefused(refusal);
    stored.userName = storedText(cipher, userName, QStringLiteral("Användarnamnet"), false);
    stored.password = storedText(cipher, password, QStringLiteral("Lösenordet"), true);
    return stored;
}

void SaveServiceAccount(qmad::db::DbConnection& connection, qmad::db::DbQuery& serviceAccount,
                        const StoredServiceAccount& stored) {
    if (!serviceAccount.isPending())
        serviceAccount.edit();
    try {
        serviceAccount.fieldByName(QStringLiteral("QMUSERNAME")).setAsString(stored.userName);
        serviceAccount.fieldByName(QStringLiteral("QMPASSWORD")).setAsString(stored.password);
        serviceAccount.post();
    } catch (...) {
        // The user was told that nothing was saved: the refused row is dropped, so that no
        // later action (the search moves the current row and would post it) writes it.
        serviceAccount.cancel();
        // Rethrown after the cancel, so the caller reports the failure.
        throw;
    }
    connection.recordPending({QStringLiteral("Tjänstekontot (Active Directory-användaren)"), {}});
    // Closing and reopening the query re-reads the table after the post.
    serviceAccount.close();
    serviceAccount.open();
    // The commit is outside the try: if it fails, the row has already been posted and the query
    // reopened, and the error passes straight out.
    connection.commitAndBegin();
}

}  // namespace qmad::account
