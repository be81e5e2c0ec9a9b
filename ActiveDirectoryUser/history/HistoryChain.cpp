#include "HistoryChain.h"

#include <openssl/evp.h>
#include <charconv>
#include <cstring>

#include "DbError.h"
#include "Utf8Buffer.h"

namespace qmad::history {

QString genesisHash() {
    return QString(64, u'0');
}

namespace {

// The digest and its context are made once per thread: fetching the algorithm costs more
// than hashing a row.
struct Sha256 {
    EVP_MD* digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Sha256() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(digest);
    }
};

// Appends "S<length of the UTF-8 bytes>:<the bytes>;" to the room at `out`, which holds at
// least kMaxHead + 3 * text.size() + 1 bytes; returns the end.
constexpr qsizetype kMaxHead = 24;

char* appendText(char* out, QStringView text) {
    thread_local QByteArray utf8;
    db::setUtf8(utf8, text);
    *out++ = 'S';
    out = std::to_chars(out, out + kMaxHead, utf8.size()).ptr;
    *out++ = ':';
    std::memcpy(out, utf8.constData(), size_t(utf8.size()));
    out += utf8.size();
    *out++ = ';';
    return out;
}

}  // namespace

QString rowHash(const HistoryRow& row) {
    // "N;" for NULL, else "S<length of the UTF-8 bytes>:<the bytes>;", column after column.
    QString converted[ColRowHash];  // the values that are not texts, as texts
    QStringView texts[ColRowHash];
    bool nulls[ColRowHash];
    qsizetype room = 0;
    for (int column = 0; column < ColRowHash; ++column) {
        static const QVariant missing;
        const QVariant& value = column < row.values.size() ? row.values[column] : missing;
        nulls[column] = value.isNull();
        if (nulls[column])
            continue;
        if (value.typeId() == QMetaType::QString) {
            texts[column] = *static_cast<const QString*>(value.constData());
        } else {
            converted[column] = value.toString();
            texts[column] = converted[column];
        }
        room += kMaxHead + 3 * texts[column].size() + 1;
    }
    thread_local QByteArray text;
    text.resize(room + 2 * ColRowHash);
    char* end = text.data();
    for (int column = 0; column < ColRowHash; ++column) {
        if (nulls[column]) {
            *end++ = 'N';
            *end++ = ';';
        } else {
            end = appendText(end, texts[column]);
        }
    }
    text.truncate(end - text.constData());
    thread_local Sha256 sha;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!sha.digest || !sha.context || EVP_DigestInit_ex2(sha.context, sha.digest, nullptr) != 1 ||
        EVP_DigestUpdate(sha.context, text.constData(), size_t(text.size())) != 1 ||
        EVP_DigestFinal_ex(sha.context, digest, &length) != 1)
        throw db::DbError(QStringLiteral("SHA-256 is not available."));
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

bool ChainVerifier::add(const HistoryRow& row) {
    if (break_ != Break::None)
        return false;
    const qint64 id = row.id();
    const QString stored = row.text(ColRowHash).trimmed().toLower();
    if (id != lastId_ + 1)
        break_ = id > lastId_ + 1 ? Break::Deleted : Break::Inserted;
    else if (row.text(ColPrevHash).trimmed().toLower() != head_)
        break_ = Break::Inserted;
    else if (rowHash(row) != stored)
        break_ = Break::Edited;
    if (break_ != Break::None) {
        brokenId_ = id;
        return false;
    }
    ++count_;
    lastId_ = id;
    head_ = stored;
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
