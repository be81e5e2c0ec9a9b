/*
 * Data-driven checks of three pure rules. One builds an account key from the typed domain and a
 * tree entry's text. Another maps a product index to its name and the rights query's SQL lines.
 * The third compares keys the way the key column does, cross-checked against the server text
 * comparison. Each *_data slot adds rows, and the matching slot fetches them and compares.
 */
#include <QTest>

#include "AccountKey.h"
#include "ProductTables.h"
#include "ServerTextRules.h"

using namespace qmad::rights;

class AccountKeyTest : public QObject {
    Q_OBJECT
private slots:
    void accountKey_data();
    void accountKey();
    void productTables_data();
    void productTables();
    void sameKeyAsTheKeyColumn_data();
    void sameKeyAsTheKeyColumn();
};

// The key is the domain exactly as typed, a backslash, then the entry's text before the first ":
// ", trimmed of blanks and control characters. For example, "CLINIC" with "jdoe: John Doe" gives
// "CLINIC\jdoe".
void AccountKeyTest::accountKey_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("key");

    QTest::newRow("user") << "CLINIC"
                          << "jdoe: John Doe"
                          << "CLINIC\\jdoe";
    QTest::newRow("user without full name") << "CLINIC"
                                            << "anna: "
                                            << "CLINIC\\anna";
    QTest::newRow("group upper case as shown") << "clinic"
                                               << "STAFF: (Global Grupp)"
                                               << "clinic\\STAFF";
    QTest::newRow("blanks and controls trimmed, inner blank kept")
        << "CLINIC"
        << " \t Domain Users \x01: (Okänd)"
        << "CLINIC\\Domain Users";
    QTest::newRow("only the first separator counts") << "D"
                                                     << "a: b: c"
                                                     << "D\\a";
    // "a:b" has no colon followed by a blank, so the name part is empty and the key is "D\".
    QTest::newRow("colon without blank is no separator") << "D"
                                                         << "a:b"
                                                         << "D\\";
    QTest::newRow("hint entry gives a lone backslash")
        << "CLINIC"
        << "Alla objekt i det anslutna Active Directoryt visas här"
        << "CLINIC\\";
    QTest::newRow("domain taken as typed, blanks included") << " clinic.local "
                                                            << "x: y"
                                                            << " clinic.local \\x";
    QTest::newRow("empty domain") << ""
                                  << "x: y"
                                  << "\\x";
    // The name trims to nothing, leaving only the domain and backslash.
    QTest::newRow("name of blanks only") << "D"
                                         << "   : x"
                                         << "D\\";
}

void AccountKeyTest::accountKey() {
    QFETCH(QString, domain);
    QFETCH(QString, entry);
    QFETCH(QString, key);
    QCOMPARE(accountKeyOf(domain, entry), key);
}

// Indexes 0 to 4 give a SELECT from that product's table followed by the key line. An index
// outside that range (-1 or 5) gives an empty name and only the WHERE line.
void AccountKeyTest::productTables_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");

    // The rights query's key parameter is named grpnamn; RightsWindow::keyParam reads it by that
    // name.
    const QString keyLine = QStringLiteral("WHERE ADUSERORGROUPNAME =:grpnamn");
    QTest::newRow("Morvik") << 0 << "Morvik"
                            << QStringList{"SELECT * FROM QUILLMORADACCESS", keyLine};
    QTest::newRow("Tessel32") << 1 << "Tessel32"
                              << QStringList{"SELECT * FROM QUILLMORTS32ADACCESS", keyLine};
    QTest::newRow("Ylva") << 2 << "Ylva"
                          << QStringList{"SELECT * FROM QUILLMORYVADACCESS", keyLine};
    QTest::newRow("Lumen32") << 3 << "Lumen32"
                             << QStringList{"SELECT * FROM QUILLMORLM32ADACCESS", keyLine};
    QTest::newRow("Sten") << 4 << "Sten"
                          << QStringList{"SELECT * FROM QUILLMORSTENADACCESS", keyLine};
    QTest::newRow("nothing chosen") << -1 << "" << QStringList{keyLine};
    QTest::newRow("past the end") << 5 << "" << QStringList{keyLine};
}

void AccountKeyTest::productTables() {
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    QCOMPARE(productName(index), name);
    QCOMPARE(rightsQueryLines(index), lines);
}

// Keys are the same when they differ only in letter case, including Swedish letters, or in
// trailing blanks. A leading blank, a trailing tab, an accent or a blank inside makes them differ.
void AccountKeyTest::sameKeyAsTheKeyColumn_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("letter case") << "CLINIC\\bob"
                                 << "clinic\\BOB" << true;
    QTest::newRow("trailing blanks") << "CLINIC\\bob  "
                                     << "CLINIC\\bob" << true;
    QTest::newRow("both") << "clinic\\BOB  "
                          << "CLINIC\\bob" << true;
    QTest::newRow("Swedish letters' case") << "CLINIC\\ÅSA"
                                           << "clinic\\åsa" << true;
    QTest::newRow("leading blank") << " CLINIC\\bob"
                                   << "CLINIC\\bob" << false;
    QTest::newRow("trailing tab") << "CLINIC\\bob\t"
                                  << "CLINIC\\bob" << false;
    QTest::newRow("accent") << "CLINIC\\åsa"
                            << "CLINIC\\asa" << false;
    QTest::newRow("blank inside") << "CLINIC\\bo b"
                                  << "CLINIC\\bob" << false;
}

// The rule outside the database is the key column's own: the embedded engine's collation,
// which behaves as the server's.
void AccountKeyTest::sameKeyAsTheKeyColumn() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // Both argument orders are checked, so the rule must be symmetric.
    QCOMPARE(sameAccountKey(a, b), same);
    QCOMPARE(sameAccountKey(b, a), same);
    // The server text comparison must agree with sameAccountKey on every row.
    QCOMPARE(qmad::db::compareServerText(a, b) == 0, same);
}

// Runs without any widget, since these rules need no window.
QTEST_GUILESS_MAIN(AccountKeyTest)
#include "AccountKeyTest.moc"
