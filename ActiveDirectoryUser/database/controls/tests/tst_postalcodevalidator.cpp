/*
 * Table-driven QtTest case that checks PostalCodeValidator::validate against the picture described
 * below. validate_data lists each input with the QValidator::State it must give, and validate runs
 * one fresh validator per row, with the cursor at the end of the text.
 */
#include <QTest>

#include "PostalCodeValidator.h"

using qmad::db::PostalCodeValidator;

// Registers QValidator::State with the meta-type system so it can be a QTest column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(QValidator::State)

// The picture "###[#, ][#][#]": three digits, an optional digit or blank, two optional digits.
class TestPostalCodeValidator : public QObject {
    Q_OBJECT
private slots:
    void validate_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QValidator::State>("state");
        QTest::newRow("five digits") << "12345" << QValidator::Acceptable;
        QTest::newRow("three, blank, two") << "123 45" << QValidator::Acceptable;
        QTest::newRow("three digits") << "123" << QValidator::Acceptable;
        QTest::newRow("four digits") << "1234" << QValidator::Acceptable;
        QTest::newRow("six digits") << "123456" << QValidator::Acceptable;
        QTest::newRow("three, blank") << "123 " << QValidator::Acceptable;
        QTest::newRow("three, blank, one") << "123 4" << QValidator::Acceptable;
        // Empty text is Acceptable while one or two digits are only Intermediate, so the field may
        // be left blank but not cut short.
        QTest::newRow("empty") << "" << QValidator::Acceptable;
        QTest::newRow("one digit") << "1" << QValidator::Intermediate;
        QTest::newRow("two digits") << "12" << QValidator::Intermediate;
        // Seven digits are one more than the six characters the longest form of the picture
        // allows, so no more typing can make this Acceptable.
        QTest::newRow("seven digits") << "1234567" << QValidator::Invalid;
        QTest::newRow("three, blank, three") << "123 456" << QValidator::Invalid;
        QTest::newRow("two blanks") << "123  45" << QValidator::Invalid;
        QTest::newRow("blank after two") << "12 345" << QValidator::Invalid;
        QTest::newRow("leading blank") << " 12345" << QValidator::Invalid;
        QTest::newRow("letter") << "12a45" << QValidator::Invalid;
        QTest::newRow("dash") << "123-45" << QValidator::Invalid;
        QTest::newRow("country prefix") << "S-12345" << QValidator::Invalid;
        // Only ASCII digits fill a digit place, so other Unicode decimal digits are Invalid.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢٣٤٥") << QValidator::Invalid;
        QTest::newRow("trailing newline") << "12345\n" << QValidator::Invalid;
    }
    void validate() {
        QFETCH(QString, input);
        QFETCH(QValidator::State, state);
        PostalCodeValidator validator;
        // The cursor is put after the last character, as after typing. validate takes pos by
        // reference.
        int pos = input.size();
        QCOMPARE(validator.validate(input, pos), state);
    }
};

// Runs under a QCoreApplication, so the test needs no window system.
QTEST_GUILESS_MAIN(TestPostalCodeValidator)
#include "tst_postalcodevalidator.moc"
