/*
 * Builds the tamper-evident chain of the change history: each row is hashed with SHA-256 over a
 * length-prefixed text of its columns, its own PREVHASH included, so every row's hash depends on
 * the row before it. ChainVerifier is fed rows in HISTORYID order and keeps only the last accepted
 * id and hash, stopping at the first row that does not extend the chain. It then keeps that row's
 * id and the kind of break so that breakText can describe it.
 */
#include "HistoryChain.h"

#include <openssl/evp.h>
#include <charconv>
#include <iterator>

#include "DbError.h"
#include "Utf8Buffer.h"

namespace qmad::history {

// Sixty-four zeros, the same width as a hex SHA-256 in the char(64) hash columns.
QString genesisHash() {
    return QString(64, u'0');
}

namespace {

// The digest and its context are made once per thread: fetching the algorithm costs more
// than hashing a row.
struct Sha256 {
    // A failed fetch or allocation leaves a null pointer here; rowHash checks both before every
    // use.
    EVP_MD* digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Sha256() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(digest);
    }
};

// Appends "S<length of the UTF-8 bytes>:<the bytes>;".
void appendText(QByteArray& out, QStringView text) {
    // Reused per thread so the UTF-8 bytes are not allocated anew for every value.
    thread_local QByteArray utf8;
    db::setUtf8(utf8, text);
    char length[24];
    out += 'S';
    // std::to_chars returns the end of the written digits, so the difference is the number of
    // digits: 5 bytes append "5".
    out.append(length,
               std::to_chars(std::begin(length), std::end(length), utf8.size()).ptr - length);
    out += ':';
    out += utf8;
    out += ';';
}

}  // namespace

// Hashes every column before ROWHASH, PREVHASH included. For example, NULL gives "N;", and "Åsa"
// (4 UTF-8 bytes) gives "S4:Åsa;". Values past the end of row.values hash as NULL, and non-text
// values hash as their toString().
QString rowHash(const HistoryRow& row) {
    // "N;" for NULL, else "S<length of the UTF-8 bytes>:<the bytes>;", column after column.
    thread_local QByteArray text;
    text.resize(0);  // keeps its room, unlike clear()
    for (int column = 0; column < ColRowHash; ++column) {
        static const QVariant missing;
        const QVariant& value = column < row.values.size() ? row.values[column] : missing;
        if (value.isNull())
            text += "N;";
        else if (value.typeId() == QMetaType::QString)
            appendText(text, *static_cast<const QString*>(value.constData()));
        else
            appendText(text, value.toString());
    }
    thread_local Sha256 sha;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The reused context is initialised again for each row, so nothing carries over from the
    // previous digest.
    if (!sha.digest || !sha.context || EVP_DigestInit_ex2(sha.context, sha.digest, nullptr) != 1 ||
        EVP_DigestUpdate(sha.context, text.constData(), size_t(text.size())) != 1 ||
        EVP_DigestFinal_ex(sha.context, digest, &length) != 1)
        throw db::DbError(QStringLiteral("SHA-256 is not available."));
    // toHex gives lower-case hex, the same form add() lower-cases stored hashes to.
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

bool ChainVerifier::add(const HistoryRow& row) {
    if (break_ != Break::None)
        return false;
    const qint64 id = row.id();
    // Stored hashes are trimmed and lower-cased before comparing, so padding or upper-case hex is
    // not taken as a break.
    const QString stored = row.text(ColRowHash).trimmed().toLower();
    // The first row must have id 1. After id 3, id 5 is Deleted, while a repeated or lower id such
    // as 3 is Inserted.
    if (id != lastId_ + 1)
        break_ = id > lastId_ + 1 ? Break::Deleted : Break::Inserted;
    else if (row.text(ColPrevHash).trimmed().toLower() != head_)
        break_ = Break::Inserted;
    else if (rowHash(row) != stored)
        break_ = Break::Edited;
    // A break is kept for good: every later add() returns false at once.
    if (break_ != Break::None) {
        brokenId_ = id;
        return false;
    }
    ++count_;
    lastId_ = id;
    head_ = stored;
    // The head given earlier counts as seen only if some accepted row carries it as its own hash.
    if (!expected_.isEmpty() && stored == expected_)
        sawExpected_ = true;
    return true;
}

QString ChainVerifier::breakText() const {
    switch (break_) {
        case Break::Edited:
            return QStringLiteral("row %1 was edited: its values no longer give its hash")
                .arg(brokenId_);
        case Break::Deleted:
            // lastId_ was not moved by the broken row, so it still names the last row that fit.
            return QStringLiteral("rows before row %1 were deleted (row %2 follows row %3)")
                .arg(brokenId_)
                .arg(brokenId_)
                .arg(lastId_);
        case Break::Inserted:
            return QStringLiteral(
                       "row %1 was inserted or replaced by hand: it does not follow the row before "
                       "it")
                .arg(brokenId_);
        case Break::None:
            break;
    }
    return {};
}

}  // namespace qmad::history
