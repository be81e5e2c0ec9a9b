#include "LbClass.h"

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

// Filled in by the following commits.
void TLbBlowfish::DecryptFile(const QString&, const QString&) {}
void TLbBlowfish::DecryptStream(std::istream&, std::ostream&) {}
std::string TLbBlowfish::DecryptString(const std::string&) {
    return {};
}
void TLbBlowfish::EncryptFile(const QString&, const QString&) {}
void TLbBlowfish::EncryptStream(std::istream&, std::ostream&) {}
std::string TLbBlowfish::EncryptString(const std::string&) {
    return {};
}
uint32_t TLbBlowfish::OutputSizeFor(uint32_t inputSize) {
    return (inputSize / 8 + 1) * 8;
}
void TLbBlowfish::KeyFromPassphrase(const std::string&) {}
void TLbBlowfish::RandomizeKey() {}
QString TLbBlowfish::EncryptText(const QString&) {
    return {};
}
QString TLbBlowfish::DecryptText(const QString&) {
    return {};
}
