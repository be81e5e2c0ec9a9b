// Base64 as the stored texts use it: RFC 4648 vectors, and the decoder's own rules for
// padding, foreign characters and incomplete groups.
#include <QtTest>
#include <stdexcept>

#include "LbString.h"

namespace {

std::string Bytes(const QByteArray& bytes) {
    return bytes.toStdString();
}

}  // namespace

class TestLbString : public QObject {
    Q_OBJECT
private slots:
    void rfc4648Vectors_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
        QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
        QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
        QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
        QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
        QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
        QTest::newRow("high bits") << QByteArray::fromHex("fbff00fe") << QByteArray("+/8A/g==");
    }

    void rfc4648Vectors() {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, encoded);
        QCOMPARE(QByteArray::fromStdString(EncodeBase64(Bytes(plain))), encoded);
        QCOMPARE(QByteArray::fromStdString(DecodeBase64(Bytes(encoded))), plain);
    }

    // Past the 45-byte encoding and 88-character decoding chunks: one unbroken line.
    void longInputsMatchQtAcrossChunks() {
        for (int size : {44, 45, 46, 66, 67, 90, 133, 134, 1000}) {
            QByteArray plain(size, '\0');
            for (int i = 0; i < size; ++i) {
                plain[i] = static_cast<char>(i * 37 + 11);
            }
            const QByteArray encoded = QByteArray::fromStdString(EncodeBase64(Bytes(plain)));
            QCOMPARE(encoded, plain.toBase64());
            QCOMPARE(QByteArray::fromStdString(DecodeBase64(Bytes(encoded))), plain);
        }
    }

    void charactersOutsideThePlusToZRangeFail_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("line break") << QByteArray("Zm9v\r\nYmFy");
        QTest::newRow("line feed at end") << QByteArray("Zm9vYmFy\n");
        QTest::newRow("space") << QByteArray("Zm9v YmFy");
        QTest::newRow("tab") << QByteArray("Zm\t9");
        QTest::newRow("brace above z") << QByteArray("Zm9{");
        QTest::newRow("star below plus") << QByteArray("*m9v");
        QTest::newRow("high byte") << QByteArray("Zm9\xe5");
        QTest::newRow("zero byte") << QByteArray("Zm9\0", 4);
    }

    void charactersOutsideThePlusToZRangeFail() {
        QFETCH(QByteArray, text);
        try {
            DecodeBase64(Bytes(text));
            QFAIL("no error");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString(error.what()), QString("Invalid Base64 Character"));
        }
    }

    // The whole group is checked before any of it is decoded, and nothing is returned.
    void badCharacterInTheLastPlaceOfAGroupStillFails() {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DecodeBase64("Zm9vYmF~"));
    }

    void paddingDoesNotEndDecoding() {
        // "Zg==" then "Zm8=": decoding goes on after the first group's padding.
        QCOMPARE(QByteArray::fromStdString(DecodeBase64("Zg==Zm8=")), QByteArray("ffo"));
    }

    // Characters of the range outside the alphabet take the value 127 in the formulas.
    void foreignCharactersOfTheRangeDecodeAs127() {
        // '-' -> 127: first byte (127 << 2 | 'A' >> 4) & 0xFF = 0xFC.
        QCOMPARE(QByteArray::fromStdString(DecodeBase64("-AAA")), QByteArray::fromHex("fc0000"));
        // '=' in the first place is not padding: 127 as well.
        QCOMPARE(QByteArray::fromStdString(DecodeBase64("=AAA")), QByteArray::fromHex("fc0000"));
        // 'A' then '@' (127): second byte (0 << 4 | 127 >> 2) & 0xFF = 0x1F ... and the third
        // (127 << 6 | 0) & 0xFF = 0xC0.
        QCOMPARE(QByteArray::fromStdString(DecodeBase64("AA@A")), QByteArray::fromHex("001fc0"));
    }

    void incompleteLastGroupGivesTheBytesItDetermines_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one character") << QByteArray("Zm9vY") << QByteArray("foo");
        QTest::newRow("two characters") << QByteArray("Zm9vYg") << QByteArray("foob");
        QTest::newRow("three characters") << QByteArray("Zm9vYmE") << QByteArray("fooba");
        QTest::newRow("padding in third place") << QByteArray("Zm9vYg=") << QByteArray("foob");
    }

    void incompleteLastGroupGivesTheBytesItDetermines() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(QByteArray::fromStdString(DecodeBase64(Bytes(text))), bytes);
    }
};

QTEST_GUILESS_MAIN(TestLbString)
#include "tst_LbString.moc"
