#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "LbCipher.h"

// The cipher components. Texts are 8-bit strings (std::string holding Windows-1252 bytes);
// EncryptText/DecryptText convert a QString through the strict Windows-1252 codec first.

// Root of the component tree: an owned component (the owner deletes it).
class TLBBase : public QObject {
    Q_OBJECT
public:
    explicit TLBBase(QObject* owner = nullptr);
};

class TLBBaseComponent : public TLBBase {
    Q_OBJECT
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
public:
    explicit TLBBaseComponent(QObject* owner = nullptr);
    QString Version() const;
    void SetVersion(const QString& value);  // ignored: the version is fixed
};

class TLbCipher : public TLBBaseComponent {
    Q_OBJECT
public:
    explicit TLbCipher(QObject* owner = nullptr);

    virtual void DecryptFile(const QString& inFile, const QString& outFile) = 0;
    virtual void DecryptStream(std::istream& inStream, std::ostream& outStream) = 0;
    virtual std::string DecryptString(const std::string& inString) = 0;
    virtual void EncryptFile(const QString& inFile, const QString& outFile) = 0;
    virtual void EncryptStream(std::istream& inStream, std::ostream& outStream) = 0;
    virtual std::string EncryptString(const std::string& inString) = 0;
    virtual uint32_t OutputSizeFor(uint32_t inputSize) = 0;
};

class TLbSymmetricCipher : public TLbCipher {
    Q_OBJECT
public:
    explicit TLbSymmetricCipher(QObject* owner = nullptr);

    virtual void KeyFromPassphrase(const std::string& passphrase) = 0;
    virtual void RandomizeKey() = 0;

protected:
    TLbCipherMode FCipherMode = cmECB;
};

class TLbBlowfish : public TLbSymmetricCipher {
    Q_OBJECT
    Q_PROPERTY(TLbCipherMode CipherMode READ CipherMode WRITE SetCipherMode STORED true)
public:
    explicit TLbBlowfish(QObject* owner = nullptr);

    void DecryptFile(const QString& inFile, const QString& outFile) override;
    void DecryptStream(std::istream& inStream, std::ostream& outStream) override;
    std::string DecryptString(const std::string& inString) override;
    void EncryptFile(const QString& inFile, const QString& outFile) override;
    void EncryptStream(std::istream& inStream, std::ostream& outStream) override;
    std::string EncryptString(const std::string& inString) override;
    uint32_t OutputSizeFor(uint32_t inputSize) override;
    void KeyFromPassphrase(const std::string& passphrase) override;
    void RandomizeKey() override;

    // Copies the key; checks and expands nothing (every operation expands it anew).
    void SetKey(const TKey128& key);

    TLbCipherMode CipherMode() const { return FCipherMode; }
    void SetCipherMode(TLbCipherMode mode) { FCipherMode = mode; }

    // Unicode convenience around EncryptString/DecryptString: the text goes through the
    // strict Windows-1252 codec (EWindows1252Error for a character it cannot hold).
    QString EncryptText(const QString& text);
    QString DecryptText(const QString& storedText);

private:
    TKey128 FKey{};
};
