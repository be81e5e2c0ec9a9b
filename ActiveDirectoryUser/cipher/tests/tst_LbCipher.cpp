// The block transform and key schedule: the initial tables against our own pi digits,
// the closed form both directions must reduce to, and stored texts worked out by hand.
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include "LbCipher.h"
#include "LbCipherTables.h"
#include "LbClass.h"

namespace {

// Folds the 18 P-array words into two masks: indices 0, 2, …, 16 into the first and 1, 3, …, 17
// into the second, nine words each. The tests expect the whole block transform to come down to
// XORing these into the left and right halves.
std::pair<uint32_t, uint32_t> ClosedFormMasks(const TBFContext& context) {
    uint32_t even = 0;
    uint32_t odd = 0;
    for (int i = 0; i < 18; i += 2) {
        even ^= context.PBox[i];
        odd ^= context.PBox[i + 1];
    }
    return {even, odd};
}

// bounded(256) yields 0 to 255, so the cast to a byte loses nothing, and every byte of the key is
// drawn.
TKey128 RandomKey(QRandomGenerator& random) {
    TKey128 key;
    for (auto& byte : key) {
        byte = static_cast<uint8_t>(random.bounded(256));
    }
    return key;
}

}  // namespace

class TestLbCipher : public QObject {
    Q_OBJECT
private slots:
    // 1042 words are the 18 P-array words followed by the four S-boxes of 256 words each, in that
    // order, matching how embedded is built below.
    void initialTablesArePiDigits() {
        // Built beside the tests, in the build's bin folder.
        const QString tool = QCoreApplication::applicationDirPath() + "/pi_hex_digits";
        QProcess process;
        process.start(tool, {"1042"});
        // The failure message names the tool's path, so a tool that is missing or hangs past 60
        // seconds is easy to tell apart from a wrong digit.
        QVERIFY2(process.waitForFinished(60000), qPrintable(tool));
        QCOMPARE(process.exitCode(), 0);
        // trimmed drops the tool's last newline, so split gives exactly one entry per printed
        // word.
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 1042);
        std::vector<uint32_t> embedded(kInitialPBox.begin(), kInitialPBox.end());
        for (const auto& box : kInitialSBox) {
            embedded.insert(embedded.end(), box.begin(), box.end());
        }
        for (int i = 0; i < lines.size(); ++i) {
            bool ok = false;
            const uint32_t word = lines[i].toUInt(&ok, 16);
            QVERIFY(ok);
            QVERIFY2(word == embedded[i], qPrintable(QString("word %1").arg(i)));
        }
        // The published anchors of the tables.
        QCOMPARE(kInitialPBox[0], 0x243F6A88u);
        QCOMPARE(kInitialPBox[17], 0x8979FB1Bu);
        QCOMPARE(kInitialSBox[0][0], 0xD1310BA6u);
        QCOMPARE(kInitialSBox[3][255], 0x3AC372E6u);
    }

    void transformEqualsClosedFormBothWays() {
        // A fixed seed makes every run use the same 20 keys and 50 blocks per key, so any failure
        // repeats.
        QRandomGenerator random(20261212);
        for (int round = 0; round < 20; ++round) {
            TBFContext context;
            ExpandKey(RandomKey(random), context);
            const auto [even, odd] = ClosedFormMasks(context);
            for (int sample = 0; sample < 50; ++sample) {
                const TBFBlock input{random.generate(), random.generate()};
                // Both directions are held to the same masks, so decrypting an encrypted block
                // gives the input back, since XORing twice cancels.
                for (bool encrypt : {true, false}) {
                    TBFBlock block = input;
                    TransformBlock(context, block, encrypt);
                    QCOMPARE(block.L, input.L ^ even);
                    QCOMPARE(block.R, input.R ^ odd);
                }
            }
        }
    }

    // The schedule computed independently with the closed form must give the same
    // expanded key as the real transform.
    void expandKeyMatchesClosedFormSchedule() {
        const TKey128 key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                             0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
        TBFContext expected;
        expected.PBox = kInitialPBox;
        expected.SBox = kInitialSBox;
        for (int i = 0; i < 18; ++i) {
            // k cycles 0, 4, 8, 12, so the 16-byte key wraps every four P words; for example, i =
            // 17 gives 68 % 16 = 4, which takes key bytes 4 to 7.
            const int k = (i * 4) % 16;
            // The key bytes are read big-endian: with k = 0 this XORs 0x01234567 into PBox[0].
            expected.PBox[i] ^= uint32_t{key[k]} << 24 | uint32_t{key[k + 1]} << 16 |
                                uint32_t{key[k + 2]} << 8 | key[k + 3];
        }
        // The block starts at zero. Each step applies the closed form to the tables as they stand
        // at that point.
        uint32_t l = 0;
        uint32_t r = 0;
        auto step = [&] {
            // The masks are recomputed at every step because each pair written into the P-array
            // changes them. Once the P-array is done, writes to the S-boxes leave the masks
            // unchanged.
            const auto [even, odd] = ClosedFormMasks(expected);
            l ^= even;
            r ^= odd;
        };
        // 9 pairs fill the P-array, and then 4 × 128 pairs fill the S-boxes, for 521 steps in all.
        for (int i = 0; i < 18; i += 2) {
            step();
            expected.PBox[i] = l;
            expected.PBox[i + 1] = r;
        }
        for (auto& box : expected.SBox) {
            for (int j = 0; j < 256; j += 2) {
                step();
                box[j] = l;
                box[j + 1] = r;
            }
        }
        TBFContext actual;
        ExpandKey(key, actual);
        QVERIFY(actual.PBox == expected.PBox);
        QVERIFY(actual.SBox == expected.SBox);
    }

    void blockBytesAreLittleEndianHalves() {
        TBFContext context;
        ExpandKey(TKey128{}, context);
        const auto [even, odd] = ClosedFormMasks(context);
        uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
        TransformBlockBytes(context, bytes, true);
        // The first four bytes are read little-endian as the left half (01 02 03 04 gives
        // 0x04030201), and the result is written back the same way.
        const uint32_t l = 0x04030201u ^ even;
        const uint32_t r = 0x08070605u ^ odd;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(bytes[i], static_cast<uint8_t>(l >> (8 * i)));
            QCOMPARE(bytes[i + 4], static_cast<uint8_t>(r >> (8 * i)));
        }
    }

    // Stored texts worked out by a separate implementation of the format.
    void knownStoredTexts_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray counting = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        // The stored text for the empty string is 12 Base64 characters, which is 8 bytes, so even
        // no text takes one block.
        QTest::newRow("empty") << counting << QByteArray() << QByteArray("fny0aSNv4oo=");
        QTest::newRow("8 bytes Windows-1252")
            << counting << QByteArray("L\xf6senord") << QByteArray("MorHDE0AkO5+fLRpI2/iig==");
        QTest::newRow("13 bytes") << counting << QByteArray("Administrator")
                                  << QByteArray("PxjZAE0Gkf4MHcAGUW/ijw==");
        // The zero byte is counted as data: all three bytes are kept, and they come back on
        // decryption.
        QTest::newRow("zero byte inside")
            << counting << QByteArray("a\0b", 3) << QByteArray("H3zWaSNv4ok=");
        QTest::newRow("other key")
            << QByteArray::fromHex("0123456789ABCDEFFEDCBA9876543210") << QByteArray("svc_quillmor")
            << QByteArray("aU31N7rRJWt2Vvkay6RMAw==");
    }

    void knownStoredTexts() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, stored);
        TKey128 key128;
        // This assumes the key column holds 16 bytes, which every row supplies.
        std::copy(key.cbegin(), key.cend(), key128.begin());
        TLbBlowfish cipher;
        cipher.SetKey(key128);
        // Each row is checked both ways, from text to stored form and from stored form back to
        // text.
        QCOMPARE(QByteArray::fromStdString(cipher.EncryptString(text.toStdString())), stored);
        QCOMPARE(QByteArray::fromStdString(cipher.DecryptString(stored.toStdString())), text);
    }
};

QTEST_GUILESS_MAIN(TestLbCipher)
#include "tst_LbCipher.moc"
