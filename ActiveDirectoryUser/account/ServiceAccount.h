#pragma once

#include <QString>
#include <stdexcept>

class TLbBlowfish;

namespace qmad::db {
class DbConnection;
class DbQuery;
}  // namespace qmad::db

namespace qmad::account {

// The columns of ACTIVEDIRUSER hold 255 characters; a stored text of more than 183 bytes of
// text is 256 characters long and is refused rather than cut.
inline constexpr int kStoredTextColumnWidth = 255;
inline constexpr int kMaxServiceAccountBytes = 183;

// A value the editor refuses before anything is written. text() is shown to the user as it
// stands; it never holds the password.
class ServiceAccountRefused : public std::runtime_error {
public:
    explicit ServiceAccountRefused(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The account name of the selected entry's caption: the text before the first ": ", without
// blanks and control characters at both ends; empty when the caption has no ": ".
QString ServiceAccountName(const QString& selectedEntryCaption);

// The stored password of the query's current row, deciphered; empty when the row is new,
// the text is empty, damaged or made with another key.
QString StoredPassword(TLbBlowfish& cipher, qmad::db::DbQuery& serviceAccount);

// The stored texts of a user name and password. Throws ServiceAccountRefused when a value
// holds a character Windows-1252 cannot hold or is longer than kMaxServiceAccountBytes.
struct StoredServiceAccount {
    QString userName;
    QString password;
};
StoredServiceAccount EncipherServiceAccount(TLbBlowfish& cipher, const QString& userName,
                                            const QString& password);

// Writes the stored texts into the row being edited or inserted, posts it, reopens the
// query, commits an open transaction and begins a new one. Database errors pass through; a
// row the database refused is dropped (cancelled), never left pending.
void SaveServiceAccount(qmad::db::DbConnection& connection, qmad::db::DbQuery& serviceAccount,
                        const StoredServiceAccount& stored);

}  // namespace qmad::account
