#include "HistoryChain.h"

#include <openssl/evp.h>

#include "DbError.h"

namespace qmad::history {

QString genesisHash() {
    return QString(64, u'0');
}

QString rowHash(const HistoryRow& row) {
    // "N;" for NULL, else "S<length of the UTF-8 bytes>:<the bytes>;", column after column.
    QByteArray text;
    text.reserve(1024);
    for (int column = 0; column < ColRowHash; ++column) {
        const QVariant value = row.values.value(column);
        if (value.isNull()) {
            text += "N;";
            continue;
        }
        const QByteArray utf8 = value.toString().toUtf8();
        text += 'S';
        text += QByteArray::number(utf8.size());
        text += ':';
        text += utf8;
        text += ';';
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.constData(), size_t(text.size()), digest, &length, EVP_sha256(), nullptr) !=
        1)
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
