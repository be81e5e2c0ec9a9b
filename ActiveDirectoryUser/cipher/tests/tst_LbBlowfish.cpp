// The component as the windows use it: stored text lengths, round trips, the structure
// of the format, the failures, CBC, files and the Unicode convenience calls.
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <sstream>
#include <stdexcept>

#include "LbClass.h"
#include "LbString.h"
#include "Windows1252Codec.h"

namespace {

const TKey128 kTestKey = {0x5A, 0x11, 0xC3, 0x07, 0x9E, 0x42, 0x00, 0xFF,
                          0x13, 0x37, 0x80, 0x7F, 0x01, 0xAB, 0xCD, 0xEF};

// Produces deterministic test bytes. Since 73 is odd, any 256 consecutive positions give 256
// distinct byte values; with seed 1, position 0 is 29 and position 1 is 102.
std::string Pattern(int length, int seed = 1) {
    std::string text(static_cast<std::size_t>(length), '\0');
    for (int i = 0; i < length; ++i) {
        text[static_cast<std::size_t>(i)] = static_cast<char>((i * 73 + seed * 29) & 0xFF);
    }
    return text;
}

// Runs an operation expected to fail and returns the error's text.
template <typename Exception, typename Operation>
QString ErrorOf(Operation operation) {
    try {
        operation();
    } catch (const Exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

}  // namespace

class TestLbBlowfish : public QObject {
    Q_OBJECT
private:
    TLbBlowfish cipher_;

private slots:
    // Runs before each test function, so every test starts from kTestKey and ECB whatever the last
    // test changed.
    void init() {
        cipher_.SetKey(kTestKey);
        cipher_.SetCipherMode(cmECB);
    }

    void storedTextLength_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("padding");
        // n bytes encipher to 8*(n/8+1) bytes, and Base64 takes 4 characters per started 3 bytes.
        // So 0 to 7 bytes give 8 bytes and 12 characters, 8 gives 16 and 24, 24 gives 32 and 44,
        // 183 gives 184 and 248, and 184 gives 192 and 256.
        for (int n = 0; n <= 7; ++n) {
            QTest::addRow("%d bytes", n) << n << 12 << "=";
        }
        QTest::newRow("8 bytes") << 8 << 24 << "==";
        QTest::newRow("15 bytes") << 15 << 24 << "==";
        QTest::newRow("16 bytes") << 16 << 32 << "";
        QTest::newRow("23 bytes") << 23 << 32 << "";
        QTest::newRow("24 bytes") << 24 << 44 << "=";
        QTest::newRow("31 bytes") << 31 << 44 << "=";
        QTest::newRow("183 bytes") << 183 << 248 << "==";
        QTest::newRow("184 bytes") << 184 << 256 << "";
    }

    void storedTextLength() {
        QFETCH(int, length);
        QFETCH(int, characters);
        QFETCH(QString, padding);
        const QString stored = QString::fromStdString(cipher_.EncryptString(Pattern(length)));
        QCOMPARE(stored.size(), characters);
        // Stripping the expected padding must leave no '=', which makes the padding count exact
        // and not just a suffix.
        const QString withoutPadding = stored.left(stored.size() - padding.size());
        QVERIFY(stored.endsWith(padding));
        QVERIFY(!withoutPadding.endsWith('='));
    }

    void roundTripEveryLengthUpTo64() {
        // Lengths 0 to 64 give every remainder mod 8 at least eight times, including multiples of
        // 8 whose final block is only padding.
        for (int length = 0; length <= 64; ++length) {
            for (int seed : {1, 2}) {
                const std::string text = Pattern(length, seed);
                QVERIFY2(cipher_.DecryptString(cipher_.EncryptString(text)) == text,
                         qPrintable(QString("length %1").arg(length)));
            }
        }
    }

    void roundTripTextsWithZeroBytes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("one zero") << QByteArray(1, '\0');
        QTest::newRow("seven zeros") << QByteArray(7, '\0');
        QTest::newRow("eight zeros") << QByteArray(8, '\0');
        // Zeros inside or at the end must survive, because the count byte, not a terminator, marks
        // where the text stops.
        QTest::newRow("zero inside") << QByteArray("pass\0word", 9);
        QTest::newRow("zero at the end") << QByteArray("password\0", 9);
        QTest::newRow("all byte values") << [] {
            QByteArray all(256, '\0');
            for (int i = 0; i < 256; ++i) {
                all[i] = static_cast<char>(i);
            }
            return all;
        }();
    }

    void roundTripTextsWithZeroBytes() {
        QFETCH(QByteArray, text);
        const std::string stored = cipher_.EncryptString(text.toStdString());
        QCOMPARE(QByteArray::fromStdString(cipher_.DecryptString(stored)), text);
    }

    void sameTextAndKeyGiveTheSameStoredText() {
        TLbBlowfish other;
        other.SetKey(kTestKey);
        // ECB output depends only on key and text, so two instances agree.
        QCOMPARE(other.EncryptString("svc_account"), cipher_.EncryptString("svc_account"));
    }

    void emptyTextIsOneBlockOfZerosWithCountZero() {
        const std::string stored = cipher_.EncryptString("");
        // The empty text gives one 8-byte block, and 8 mod 3 = 2 leaves a single '='.
        QCOMPARE(stored.size(), 12u);
        QVERIFY(stored.back() == '=' && stored[10] != '=');
        // Deciphering the 8 stored bytes as a 9-byte-text's first block shows the plain block.
        const std::string eightZeros(8, '\0');
        // Its first plain block is eight zeros, the same as the empty text's only block with count
        // 0, so ECB must store both alike.
        const std::string textOf9 = cipher_.EncryptString(eightZeros + "x");
        QCOMPARE(DecodeBase64(textOf9).substr(0, 8), DecodeBase64(stored));
    }

    void sameFirstEightBytesGiveSameFirstTenCharacters() {
        const std::string a = cipher_.EncryptString("Quillmor-first");
        const std::string b = cipher_.EncryptString("QuillmorZother text");
        // 10 Base64 characters hold 60 bits, all taken from the shared first 8 bytes. The 11th
        // character also takes the top bits of byte 8, where '-' and 'Z' differ.
        QCOMPARE(a.substr(0, 10), b.substr(0, 10));
        QVERIFY(a.substr(0, 11) != b.substr(0, 11));
    }

    // Each stored block is its plaintext XOR one key-dependent value, so one flipped bit
    // of the text flips exactly that bit of the decoded stored text.
    void oneFlippedBitFlipsExactlyThatBit() {
        const std::string text = Pattern(29, 3);
        // 29 bytes give four stored blocks, and each of the 232 single-bit flips is tried.
        const std::string base = DecodeBase64(cipher_.EncryptString(text));
        for (std::size_t byte = 0; byte < text.size(); ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string flipped = text;
                flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
                const std::string changed = DecodeBase64(cipher_.EncryptString(flipped));
                QCOMPARE(changed.size(), base.size());
                for (std::size_t i = 0; i < base.size(); ++i) {
                    const int expected = i == byte ? (1 << bit) : 0;
                    QCOMPARE(static_cast<uint8_t>(base[i] ^ changed[i]), expected);
                }
            }
        }
    }

    void otherKeyGivesOtherStoredText() {
        TLbBlowfish other;
        other.SetKey(TKey128{});
        QVERIFY(other.EncryptString("password") != cipher_.EncryptString("password"));
    }

    // The schedule is linear over XOR, so distinct keys can share a stored form; this pair
    // (one bit of byte 15, which enters P[3], P[7], P[11] and P[15]) is one of them.
    void keysDifferingInTheKernelAgree() {
        TLbBlowfish other;
        TKey128 key = kTestKey;
        key[15] ^= 1;
        other.SetKey(key);
        QCOMPARE(other.EncryptString("password"), cipher_.EncryptString("password"));
    }

    // Each of these decodes to fewer than 8 bytes, so ECB has no whole block: nothing, 3 bytes,
    // and 3 + 3 + 1 = 7 bytes.
    void invalidFileFormat_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("empty text") << QByteArray("");
        QTest::newRow("decodes to 3 bytes") << QByteArray("Zm9v");
        QTest::newRow("decodes to 7 bytes") << QByteArray("AAAAAAAAAA==");
    }

    void invalidFileFormat() {
        QFETCH(QByteArray, stored);
        QCOMPARE(ErrorOf<ECipherException>([&] { cipher_.DecryptString(stored.toStdString()); }),
                 QString("Invalid file format"));
    }

    void countByteAbove8IsInvalidFileFormat() {
        // The empty text's block deciphers to zeros, and each stored byte is its plain byte XOR a
        // fixed value. XORing stored byte 7 therefore sets the deciphered count to the XOR value.
        std::string block = DecodeBase64(cipher_.EncryptString(""));
        block[7] = static_cast<char>(block[7] ^ 0x10);  // count byte 0 -> 16
        QCOMPARE(ErrorOf<ECipherException>([&] { cipher_.DecryptString(EncodeBase64(block)); }),
                 QString("Invalid file format"));
        block[7] = static_cast<char>(block[7] ^ 0x10 ^ 0x09);  // count byte 9
        // 9 is the smallest count that is rejected.
        QVERIFY_THROWS_EXCEPTION(ECipherException, cipher_.DecryptString(EncodeBase64(block)));
    }

    void countByte8GivesTheWholeBlock() {
        std::string block = DecodeBase64(cipher_.EncryptString(""));
        block[7] = static_cast<char>(block[7] ^ 0x08);
        // A count of 8 writes the whole block, including byte 7, which itself holds the 8.
        QCOMPARE(cipher_.DecryptString(EncodeBase64(block)), std::string("\0\0\0\0\0\0\0\x08", 8));
    }

    void invalidBase64Character_data() {
        QTest::addColumn<QByteArray>("damage");
        // Each damage character lies below '+', the lowest character the decoder accepts.
        QTest::newRow("line break") << QByteArray("\r\n");
        QTest::newRow("space") << QByteArray(" ");
        QTest::newRow("tab") << QByteArray("\t");
    }

    void invalidBase64Character() {
        QFETCH(QByteArray, damage);
        std::string stored = cipher_.EncryptString("password");
        // Inserts the damage in the middle of the 24 characters of an 8-byte text.
        stored.insert(8, damage.toStdString());
        const QString error = ErrorOf<std::runtime_error>([&] { cipher_.DecryptString(stored); });
        QCOMPARE(error, QString("Invalid Base64 Character"));
        // The general error class, not the cipher's own.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, cipher_.DecryptString(stored));
        // Catching ECipherException first separates it from the plain std::runtime_error that the
        // decoder throws.
        try {
            cipher_.DecryptString(stored);
        } catch (const ECipherException&) {
            QFAIL("a Base64 failure is not a cipher exception");
        } catch (const std::runtime_error&) {
        }
    }

    void bytesAfterTheLastWholeBlockAreIgnored() {
        const std::string text = "Administrator";
        const std::string stored = DecodeBase64(cipher_.EncryptString(text));
        // 13 bytes are stored as 16. Adding up to 7 bytes keeps two whole blocks, so the extra
        // bytes are never read.
        for (int extra = 1; extra <= 7; ++extra) {
            const std::string longer = stored + Pattern(extra, 7);
            QCOMPARE(cipher_.DecryptString(EncodeBase64(longer)), text);
        }
    }

    void failureChangesNeitherKeyNorMode() {
        const std::string before = cipher_.EncryptString("check");
        // An empty stored text decodes to no bytes and fails on the missing final block.
        QVERIFY_THROWS_EXCEPTION(ECipherException, cipher_.DecryptString(""));
        QCOMPARE(cipher_.CipherMode(), cmECB);
        QCOMPARE(cipher_.EncryptString("check"), before);
    }

    void cbcRoundTripAndLength() {
        cipher_.SetCipherMode(cmCBC);
        for (int length : {0, 1, 7, 8, 9, 16, 63, 64, 200}) {
            const std::string text = Pattern(length, 5);
            const std::string stored = cipher_.EncryptString(text);
            // CBC stores the initial block plus the ECB-sized output: 0 bytes give 16, 63 give 72
            // and 200 give 216.
            QCOMPARE(DecodeBase64(stored).size(), std::size_t(8 * (length / 8 + 2)));
            QCOMPARE(cipher_.DecryptString(stored), text);
        }
    }

    void cbcChainsTheBlocks() {
        cipher_.SetCipherMode(cmCBC);
        // 24 'A's make three equal plain blocks. Stored bytes 8 to 31 are their chained forms,
        // after the 8-byte initial block.
        const std::string stored = DecodeBase64(cipher_.EncryptString(std::string(24, 'A')));
        // Equal plaintext blocks give different stored blocks when chained.
        QVERIFY(stored.substr(8, 8) != stored.substr(16, 8));
        QVERIFY(stored.substr(16, 8) != stored.substr(24, 8));
    }

    void cbcInputsShorterThan16BytesFail() {
        cipher_.SetCipherMode(cmCBC);
        // 0, 8 and 15 bytes hold fewer than two whole blocks: at most the initial block and no
        // final one.
        for (int length : {0, 8, 15}) {
            QVERIFY_THROWS_EXCEPTION(ECipherException,
                                     cipher_.DecryptString(EncodeBase64(Pattern(length))));
        }
    }

    void modeSelectsTheRoutine() {
        const std::string stored = cipher_.EncryptString("password");
        // Sets the mode through the Q_PROPERTY, which writes through SetCipherMode.
        cipher_.setProperty("CipherMode", QVariant::fromValue(cmCBC));
        QCOMPARE(cipher_.CipherMode(), cmCBC);
        // 8 text bytes in CBC give the initial block, one text block and the count block.
        QCOMPARE(DecodeBase64(cipher_.EncryptString("password")).size(), 24u);
        cipher_.SetCipherMode(cmECB);
        // ECB takes no clock value, so switching back reproduces the earlier text.
        QCOMPARE(cipher_.EncryptString("password"), stored);
    }

    void newComponentStartsInEcbAndOwnerDeletesIt() {
        QPointer<TLbBlowfish> component;
        {
            QObject owner;
            component = new TLbBlowfish(&owner);
            component->setObjectName("LbBlowfish1");
            QCOMPARE(component->CipherMode(), cmECB);
            QCOMPARE(owner.findChild<TLbBlowfish*>("LbBlowfish1"), component.data());
        }
        // QPointer clears itself when the owner's destructor deletes the child.
        QVERIFY(component.isNull());
    }

    void versionIsFixed() {
        const QString version = cipher_.Version();
        QVERIFY(!version.isEmpty());
        cipher_.SetVersion("9.99");
        QCOMPARE(cipher_.Version(), version);
    }

    void outputSizeFor_data() {
        QTest::addColumn<uint>("count");
        QTest::addColumn<uint>("size");
        // 0 and 7 both need one final block; 8 needs a whole block plus the count block.
        QTest::newRow("0") << 0u << 8u;
        QTest::newRow("7") << 7u << 8u;
        QTest::newRow("8") << 8u << 16u;
        // 183 is 22 whole blocks and 7 leftover bytes, so 23 * 8 = 184.
        QTest::newRow("183") << 183u << 184u;
    }

    void outputSizeFor() {
        QFETCH(uint, count);
        QFETCH(uint, size);
        QCOMPARE(cipher_.OutputSizeFor(count), size);
    }

    void streamsAndFilesRoundTrip() {
        QTemporaryDir dir;
        const QString plain = dir.filePath("plain.bin");
        const QString enciphered = dir.filePath("enciphered.bin");
        const QString back = dir.filePath("back.bin");
        // 1001 bytes are 125 whole blocks and one leftover byte.
        const QByteArray content = QByteArray::fromStdString(Pattern(1001, 9));
        {
            QFile file(plain);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        {
            QFile stale(back);  // the output file is emptied, not appended to
            QVERIFY(stale.open(QIODevice::WriteOnly));
            // 5000 bytes exceed any output here, so leftover 'x's would show if the file were not
            // truncated.
            stale.write(QByteArray(5000, 'x'));
        }
        for (TLbCipherMode mode : {cmECB, cmCBC}) {
            cipher_.SetCipherMode(mode);
            cipher_.EncryptFile(plain, enciphered);
            cipher_.DecryptFile(enciphered, back);
            QFile result(back);
            QVERIFY(result.open(QIODevice::ReadOnly));
            QCOMPARE(result.readAll(), content);
        }
        // The stream routine gives exactly the bytes the string operation encodes.
        cipher_.SetCipherMode(cmECB);
        std::istringstream input(content.toStdString());
        std::ostringstream output;
        cipher_.EncryptStream(input, output);
        QCOMPARE(EncodeBase64(output.str()), cipher_.EncryptString(content.toStdString()));
    }

    void missingInputFileFailsWithoutCreatingOutput() {
        QTemporaryDir dir;
        const QString output = dir.filePath("out.bin");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 cipher_.EncryptFile(dir.filePath("missing.bin"), output));
        // EncryptFile opens its input first, so the failure comes before the output is created.
        QVERIFY(!QFile::exists(output));
    }

    void keyFromPassphraseAndRandomizeKeyReplaceTheKey() {
        const std::string before = cipher_.EncryptString("password");
        cipher_.KeyFromPassphrase("correct horse");
        // The key becomes the MD5 digest of the passphrase, so another instance with the same
        // passphrase must agree.
        const std::string fromPassphrase = cipher_.EncryptString("password");
        QVERIFY(fromPassphrase != before);
        TLbBlowfish other;
        other.KeyFromPassphrase("correct horse");
        QCOMPARE(other.EncryptString("password"), fromPassphrase);
        other.RandomizeKey();
        // The random key replaces the passphrase key, and the round trip shows that encryption and
        // decryption share it.
        QVERIFY(other.EncryptString("password") != fromPassphrase);
        QCOMPARE(other.DecryptString(other.EncryptString("password")), std::string("password"));
    }

    void unicodeTextsGoThroughWindows1252() {
        // Each character has one byte in Windows-1252, '€' included, though Latin-1 lacks it.
        const QString password = QString::fromUtf8("Lösenord för Åsa €5");
        const QString stored = cipher_.EncryptText(password);
        QCOMPARE(stored.toStdString(), cipher_.EncryptString(ToWindows1252(password)));
        QCOMPARE(cipher_.DecryptText(stored), password);
    }

    void unicodeTextOutsideWindows1252IsRefused() {
        const QString error =
            ErrorOf<EWindows1252Error>([&] { cipher_.EncryptText(QString::fromUtf8("Łódź")); });
        // 'Ł' is not in Windows-1252, and the error message is expected to quote it.
        QVERIFY2(error.contains(QString::fromUtf8("\"Ł\"")), qPrintable(error));
    }

    void nonAsciiStoredTextIsAnInvalidBase64Character() {
        // U+0151 is outside ASCII, so DecryptText refuses it before Base64 decoding.
        const QString stored = cipher_.EncryptText("password");
        QCOMPARE(ErrorOf<std::runtime_error>(
                     [&] { cipher_.DecryptText(stored.left(4) + QChar(0x0151) + stored.mid(4)); }),
                 QString("Invalid Base64 Character"));
    }
};

QTEST_GUILESS_MAIN(TestLbBlowfish)
#include "tst_LbBlowfish.moc"
