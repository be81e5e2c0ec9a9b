// The strict Windows-1252 codec, checked byte for byte against the C library's code page.
#include <iconv.h>
#include <QtTest>

#include "Windows1252Codec.h"

namespace {

// The character glibc gives for one byte, or -1 when it refuses the byte.
int IconvCharacterOf(unsigned char byte) {
    // A converter is opened per call. -2 reports that glibc has no CP1252 converter and is kept
    // apart from -1, which means the byte was refused.
    iconv_t converter = iconv_open("UTF-16LE", "CP1252");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return -2;
    }
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) {
        return -1;
    }
    // UTF-16LE puts the low byte first. For example, byte 0x80 gives out = {0xAC, 0x20}, which
    // becomes 0x20AC.
    return out[0] | out[1] << 8;
}

}  // namespace

class TestWindows1252Codec : public QObject {
    Q_OBJECT
private slots:
    void everyByteAgreesWithTheCodePage() {
        int unassigned = 0;
        for (int byte = 0; byte < 256; ++byte) {
            const std::string bytes(1, static_cast<char>(byte));
            const QString text = FromWindows1252(bytes);
            QCOMPARE(text.size(), 1);
            const int expected = IconvCharacterOf(static_cast<unsigned char>(byte));
            QVERIFY2(expected != -2, "glibc has no CP1252 converter");
            // Unassigned bytes are counted so the test can require exactly five of them below.
            if (expected < 0) {
                // Unassigned bytes keep the C1 control of their own value.
                ++unassigned;
                QCOMPARE(int(text[0].unicode()), byte);
            } else {
                QCOMPARE(int(text[0].unicode()), expected);
            }
            // Every one of the 256 bytes must come back unchanged from its character.
            QCOMPARE(ToWindows1252(text), bytes);
        }
        QCOMPARE(unassigned, 5);
    }

    void swedishTextBecomesItsBytes() {
        // The string literal is split so that the escape \xD6 does not absorb the following "b",
        // which is a hex digit.
        QCOMPARE(ToWindows1252(QString::fromUtf8("Åsa Öberg €")), std::string("\xC5sa \xD6"
                                                                              "berg \x80"));
    }

    void characterOutsideTheCodePageIsRefusedByName_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("Polish L") << QString::fromUtf8("Łukasz")
                                  << QString::fromUtf8("\"Ł\" (U+0141)");
        QTest::newRow("Hungarian o")
            << QString::fromUtf8("Bő") << QString::fromUtf8("\"ő\" (U+0151)");
        QTest::newRow("Cyrillic") << QString::fromUtf8("abcд")
                                  << QString::fromUtf8("\"д\" (U+0434)");
        // The pair has to be named as one code point, U+1F600, not by its first UTF-16 unit.
        QTest::newRow("emoji, a surrogate pair")
            << QString::fromUtf8("pw😀") << QString::fromUtf8("\"😀\" (U+1F600)");
        // U+0080 is refused because byte 0x80 stands for the euro sign. Only the code is matched,
        // because the character itself does not print.
        QTest::newRow("C1 control that has no byte") << QString(QChar(0x80)) << QString("(U+0080)");
        QTest::newRow("control above Latin-1")
            << QString(QChar(0x2028)) << QString::fromUtf8("(U+2028)");
    }

    void characterOutsideTheCodePageIsRefusedByName() {
        QFETCH(QString, text);
        QFETCH(QString, named);
        try {
            ToWindows1252(text);
            QFAIL("no error");
        } catch (const EWindows1252Error& error) {
            // contains matches just the quoted character and its padded code, so the wording
            // around them can change without breaking the test.
            QVERIFY2(error.text().contains(named), qPrintable(error.text()));
            QVERIFY(error.text().contains("Windows-1252"));
        }
    }
};

QTEST_GUILESS_MAIN(TestWindows1252Codec)
#include "tst_Windows1252Codec.moc"
