// The editor's text rules: caretaker name of an entry, USNAME, account key length.
#include <QTest>

#include "CaretakerRules.h"

namespace ct = qmad::caretaker;

// Data-driven Qt tests: each *_data slot adds named columns and rows, and the matching slot reads
// the current row's values with QFETCH by column name.
class CaretakerRulesTest : public QObject {
    Q_OBJECT

private slots:
    void caretakerName_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::newRow("user") << "jdoe: John Doe"
                              << "John Doe";
        // Blanks, tabs and control characters at both ends of the name are stripped, but those
        // inside it stay, as the next row shows.
        QTest::newRow("blanks and controls around") << "jdoe: \t John Doe \x01\r"
                                                    << "John Doe";
        QTest::newRow("inner blanks kept") << "jdoe: John  van Doe"
                                           << "John  van Doe";
        QTest::newRow("empty full name") << "anna: "
                                         << "";
        // Only the first ": " separates key from name, so later separators stay in the returned
        // name.
        QTest::newRow("after the first separator") << "a: b: c"
                                                   << "b: c";
        // A colon with no blank after it does not count; the first ": " here follows "b", so only
        // "c" remains.
        QTest::newRow("colon without blank") << "a:b: c"
                                             << "c";
        // An entry without any ": " yields an empty name.
        QTest::newRow("no separator (hint)") << "Tryck på Sök"
                                             << "";
        QTest::newRow("non-ASCII") << "eastrom: Erik Åström"
                                   << "Erik Åström";
    }
    void caretakerName() {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QCOMPARE(ct::caretakerNameOf(entry), name);
    }

    void userName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("userName");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("short") << "Anna Lindqvist"
                               << "Anna Lindqvist";
        QTest::newRow("20 characters") << "Abcdefghij Klmnopqrs"
                                       << "Abcdefghij Klmnopqrs";
        // Past 20 characters only the last 20 are kept: 21 characters drop the first one.
        QTest::newRow("21 characters: last 20") << "Abcdefghij Klmnopqrst"
                                                << "bcdefghij Klmnopqrst";
        // 25 characters drop the first 5, keeping characters 6 to 25.
        QTest::newRow("25 characters: 6 to 25") << "Kristina Andersson-Lindén"
                                                << "ina Andersson-Lindén";
    }
    void userName() {
        QFETCH(QString, name);
        QFETCH(QString, userName);
        QCOMPARE(ct::userNameOf(name), userName);
        // The 20-character bound is checked on every row, not only the long ones.
        QVERIFY(ct::userNameOf(name).size() <= 20);
    }

    void accountKeyFits() {
        // 40 characters is the largest length accepted; 41 fails.
        QVERIFY(ct::accountKeyFits(QString(40, QLatin1Char('k'))));
        QVERIFY(!ct::accountKeyFits(QString(41, QLatin1Char('k'))));
        QVERIFY(ct::accountKeyFits(QStringLiteral("CLINIC\\")));
    }
};

QTEST_MAIN(CaretakerRulesTest)
#include "tst_caretakerrules.moc"
