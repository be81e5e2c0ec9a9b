// The key setting: blank means the built-in key, 32 hexadecimal digits a key of its own.
#include <QtTest>

#include "BlowfishKey.h"
#include "LbClass.h"

using Key = std::array<uint8_t, 16>;
// Lets the 16-byte array be used as a QFETCH column type.
Q_DECLARE_METATYPE(Key)

class TestBlowfishKey : public QObject {
    Q_OBJECT
private slots:
    void parsesTheSetting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<Key>("key");
        const Key counting = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        // Matches the value parsesTheSetting fills the result with first, so rejected rows prove
        // the key stayed unchanged.
        const Key untouched = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        QTest::newRow("empty") << "" << true << DefaultBlowfishKey();
        QTest::newRow("blanks") << "  \t " << true << DefaultBlowfishKey();
        QTest::newRow("upper case") << "00112233445566778899AABBCCDDEEFF" << true << counting;
        QTest::newRow("lower case") << "00112233445566778899aabbccddeeff" << true << counting;
        QTest::newRow("blanks around") << " 00112233445566778899aabbccddeeff " << true << counting;
        QTest::newRow("31 digits") << "00112233445566778899aabbccddeef" << false << untouched;
        QTest::newRow("33 digits") << "00112233445566778899aabbccddeeff0" << false << untouched;
        QTest::newRow("not hex") << "00112233445566778899aabbccddeefg" << false << untouched;
        // A sign is not a hexadecimal digit, so the first byte fails.
        QTest::newRow("sign") << "+0112233445566778899aabbccddeeff" << false << untouched;
        QTest::newRow("blank inside") << "0011223344556677 899aabbccddeeff" << false << untouched;
        // The 'x' in second place is not a digit either, so the prefix is refused.
        QTest::newRow("0x prefix") << "0x112233445566778899aabbccddeeff" << false << untouched;
        // A full-width digit is a Unicode digit outside ASCII, which HexDigitValue refuses.
        QTest::newRow("full-width digit")
            << QString::fromUtf8("０0112233445566778899aabbccddeeff") << false << untouched;
    }

    void parsesTheSetting() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(Key, key);
        Key result = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        QCOMPARE(BlowfishKeyFromSetting(text, result), accepted);
        QVERIFY(result == key);
    }

    void settingKeyIsTheKeyTheCipherUses() {
        Key fromSetting{};
        // Digit pairs become bytes high digit first, so this text gives the same key as direct.
        QVERIFY(BlowfishKeyFromSetting("0f1e2d3c4b5a69788796a5b4c3d2e1f0", fromSetting));
        const Key direct = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                            0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
        TLbBlowfish a;
        TLbBlowfish b;
        a.SetKey(fromSetting);
        b.SetKey(direct);
        // Equal keys must give the same stored text, since ECB, the default mode, takes no other
        // input.
        QCOMPARE(a.EncryptString("svc"), b.EncryptString("svc"));
    }

    void builtInKeyIsAUsableKey() {
        const Key key = DefaultBlowfishKey();
        // Checks only that the key differs from a value-initialized array and that each call
        // returns the same bytes.
        QVERIFY(key != Key{});
        QCOMPARE(DefaultBlowfishKey(), key);
    }
};

QTEST_GUILESS_MAIN(TestBlowfishKey)
#include "tst_BlowfishKey.moc"
