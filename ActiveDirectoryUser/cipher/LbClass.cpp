/*
 * Implements the component classes over QObject, whose owner deletes them. The Blowfish component
 * keeps only a key and a mode and hands both to the stream or string routines on each call. Those
 * routines expand the key afresh, so SetKey, KeyFromPassphrase, RandomizeKey and a mode change
 * take effect on the next call with no further step. File calls open the input, truncate the
 * output, run the stream routine and check the output once after flushing. Text calls wrap the
 * string calls with the Windows-1252 codec.
 */
#include "LbClass.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <fstream>
#include <stdexcept>

#include "LbProc.h"
#include "LbString.h"
#include "Windows1252Codec.h"

namespace {

std::ifstream OpenForReading(const QString& path) {
    std::ifstream stream(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!stream) {
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\"").arg(path).toUtf8().toStdString());
    }
    return stream;
}

// Truncation removes any old content, so a shorter result never leaves stale bytes behind it.
std::ofstream CreateOrEmpty(const QString& path) {
    std::ofstream stream(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
    if (!stream) {
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\"").arg(path).toUtf8().toStdString());
    }
    return stream;
}

void Flush(std::ofstream& stream, const QString& path) {
    stream.flush();
    // A failed write earlier leaves the stream in a failed state, so this single check after
    // flushing covers the whole output.
    if (!stream) {
        throw std::runtime_error(
            QStringLiteral("Cannot write file \"%1\"").arg(path).toUtf8().toStdString());
    }
}

}  // namespace

TLBBase::TLBBase(QObject* owner) : QObject(owner) {}

TLBBaseComponent::TLBBaseComponent(QObject* owner) : TLBBase(owner) {}

QString TLBBaseComponent::Version() const {
    return QStringLiteral("2.07");
}

void TLBBaseComponent::SetVersion(const QString&) {}

TLbCipher::TLbCipher(QObject* owner) : TLBBaseComponent(owner) {}

TLbSymmetricCipher::TLbSymmetricCipher(QObject* owner) : TLbCipher(owner) {}

TLbBlowfish::TLbBlowfish(QObject* owner) : TLbSymmetricCipher(owner) {}

void TLbBlowfish::SetKey(const TKey128& key) {
    FKey = key;
}

void TLbBlowfish::DecryptFile(const QString& inFile, const QString& outFile) {
    // The input is opened first, so a missing input throws before the output file is created or
    // emptied.
    std::ifstream input = OpenForReading(inFile);
    std::ofstream output = CreateOrEmpty(outFile);
    DecryptStream(input, output);
    Flush(output, outFile);
}

void TLbBlowfish::DecryptStream(std::istream& inStream, std::ostream& outStream) {
    // Any mode other than cmCBC runs ECB.
    if (FCipherMode == cmCBC) {
        EncipherStreamCBC(inStream, outStream, FKey, false);
    } else {
        EncipherStreamECB(inStream, outStream, FKey, false);
    }
}

std::string TLbBlowfish::DecryptString(const std::string& inString) {
    return BlowfishDecryptString(inString, FKey, FCipherMode);
}

void TLbBlowfish::EncryptFile(const QString& inFile, const QString& outFile) {
    std::ifstream input = OpenForReading(inFile);
    std::ofstream output = CreateOrEmpty(outFile);
    EncryptStream(input, output);
    Flush(output, outFile);
}

void TLbBlowfish::EncryptStream(std::istream& inStream, std::ostream& outStream) {
    if (FCipherMode == cmCBC) {
        EncipherStreamCBC(inStream, outStream, FKey, true);
    } else {
        EncipherStreamECB(inStream, outStream, FKey, true);
    }
}

std::string TLbBlowfish::EncryptString(const std::string& inString) {
    return BlowfishEncryptString(inString, FKey, FCipherMode);
}

uint32_t TLbBlowfish::OutputSizeFor(uint32_t inputSize) {
    // Counts whole blocks plus the final count block, whatever the mode: 7 gives 8 and 8 gives 16.
    // CBC output carries one more 8-byte initial block than this.
    return (inputSize / 8 + 1) * 8;
}

void TLbBlowfish::KeyFromPassphrase(const std::string& passphrase) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(passphrase), QCryptographicHash::Md5);
    // An MD5 digest is 16 bytes, exactly the key size, so the whole digest becomes the key.
    std::copy(digest.cbegin(), digest.cbegin() + FKey.size(), FKey.begin());
}

void TLbBlowfish::RandomizeKey() {
    // The operating system's generator: a key must not be guessable from the clock.
    for (auto& byte : FKey) {
        byte = static_cast<uint8_t>(QRandomGenerator::system()->bounded(256));
    }
}

QString TLbBlowfish::EncryptText(const QString& text) {
    return QString::fromLatin1(EncryptString(ToWindows1252(text)));
}

QString TLbBlowfish::DecryptText(const QString& storedText) {
    // A stored text is ASCII; anything else is a character Base64 does not know.
    for (const QChar c : storedText) {
        if (c.unicode() > 0x7F) {
            throw std::runtime_error(kInvalidBase64Character);
        }
    }
    // The ASCII check matters before toStdString, which encodes as UTF-8 and would turn a
    // non-ASCII character into several bytes. After the check every character is one byte.
    return FromWindows1252(DecryptString(storedText.toStdString()));
}
