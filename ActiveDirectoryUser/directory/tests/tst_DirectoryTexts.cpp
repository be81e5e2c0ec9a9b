// The texts of the account tree: name filter, case changes, entry texts, group type texts,
// and how rights keys compare.
#include <QTest>

#include "AccountTexts.h"
#include "RightsKeySet.h"

using namespace qmad::directory;

// Each *_data slot builds the rows and the slot of the same name runs once per row;
// QTEST_APPLESS_MAIN creates no QApplication, so these tests may only call text functions, never
// widgets.
class tst_DirectoryTexts : public QObject {
    Q_OBJECT

private slots:
    void nameFilter_data();
    void nameFilter();
    void upperCase_data();
    void upperCase();
    void entryTexts();
    void groupTypeText_data();
    void groupTypeText();
    void rightsKeyComparison_data();
    void rightsKeyComparison();
};

void tst_DirectoryTexts::nameFilter_data() {
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("accepted");
    // An empty text, a lone blank, and a text whose first character is below the blank (a control
    // character or a tab) all leave the filter off, and an off filter accepts every name.
    QTest::newRow("empty: off") << ""
                                << "Bo" << false << true;
    QTest::newRow("one blank: off") << " "
                                    << "Bo" << false << true;
    QTest::newRow("control character first: off") << "\x01"
                                                     "an"
                                                  << "Bo" << false << true;
    QTest::newRow("tab first: off") << "\tan"
                                    << "Bo" << false << true;
    // Two blanks are not trimmed to nothing: the filter is on and looks for the two blanks
    // themselves, so "Bo" is rejected.
    QTest::newRow("two blanks: on") << "  "
                                    << "Bo" << true << false;
    QTest::newRow("an in Anna") << "an"
                                << "Anna" << true << true;
    // Matching is a case-insensitive substring test: "an" is found in the last two letters of
    // "JOHAN".
    QTest::newRow("an in JOHAN") << "an"
                                 << "JOHAN" << true << true;
    QTest::newRow("an not in Bo") << "an"
                                  << "Bo" << true << false;
    // A leading blank is part of what is sought: " an" needs a blank before "an", which "Johan"
    // lacks and "Clinic Announcements" has between its words.
    QTest::newRow("blank an needs the blank") << " an"
                                              << "Johan" << true << false;
    QTest::newRow("blank an in a group name") << " an"
                                              << "Clinic Announcements" << true << true;
    // A trailing blank is kept as well: "Anna" contains "an" but no "an " with a blank after it.
    QTest::newRow("trailing blank kept") << "an "
                                         << "Anna" << true << false;
    QTest::newRow("non-ASCII case")
        << QStringLiteral("ÅSA") << QStringLiteral("åsa") << true << true;
    QTest::newRow("apostrophe") << "'n"
                                << "o'neil" << true << true;
    // "!" is the first character above the blank, so a one-character text of it turns the filter
    // on, unlike " " or "\x01".
    QTest::newRow("exclamation mark sorts after the blank") << "!"
                                                            << "a!b" << true << true;
}

void tst_DirectoryTexts::nameFilter() {
    QFETCH(QString, searchText);
    QFETCH(QString, name);
    QFETCH(bool, on);
    QFETCH(bool, accepted);
    const NameFilter filter(searchText);
    QCOMPARE(filter.isOn(), on);
    QCOMPARE(filter.accepts(name), accepted);
}

void tst_DirectoryTexts::upperCase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    QTest::newRow("ASCII") << "Domain Users"
                           << "DOMAIN USERS";
    QTest::newRow("Swedish") << QStringLiteral("vårdteam öst") << QStringLiteral("VÅRDTEAM ÖST");
    // Upper-casing maps each character to exactly one character: "ß" stays "ß" instead of growing
    // to "SS", which keeps the length check in upperCase() true.
    QTest::newRow("sharp s keeps its length")
        << QStringLiteral("straße") << QStringLiteral("STRAßE");
    QTest::newRow("y diaeresis has a capital in the code page")
        << QStringLiteral("ÿ") << QStringLiteral("Ÿ");
    QTest::newRow("digits and signs") << "grp-1_$"
                                      << "GRP-1_$";
}

void tst_DirectoryTexts::upperCase() {
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QCOMPARE(AnsiUpperCase(text), upper);
    // Lower-casing the expected upper text must give as many characters as the input, so neither
    // direction may change a text's length.
    QCOMPARE(AnsiLowerCase(upper).size(), text.size());
}

void tst_DirectoryTexts::entryTexts() {
    QCOMPARE(UserEntryText("jdoe", "John Doe"), QStringLiteral("jdoe: John Doe"));
    // An empty full name still keeps the separator and its blank, giving "anna: ".
    QCOMPARE(UserEntryText("anna", ""), QStringLiteral("anna: "));
    // A group text upper-cases the name, as AnsiUpperCase does, and puts the type text in
    // parentheses.
    QCOMPARE(GroupEntryText("Domain Users", "Global Grupp"),
             QStringLiteral("DOMAIN USERS: (Global Grupp)"));
}

void tst_DirectoryTexts::groupTypeText_data() {
    QTest::addColumn<QVariant>("groupType");
    QTest::addColumn<QString>("text");
    QTest::newRow("2") << QVariant(2) << "Global Grupp";
    QTest::newRow("4") << QVariant(4) << "Local Grupp";
    // Only the exact values 2 and 4 have a text, so 8 gives "Okänd".
    QTest::newRow("8") << QVariant(8) << QStringLiteral("Okänd");
    // 0x80000002 has 2 in its low bits, yet the expected text is "Okänd". GroupTypeText therefore
    // compares the whole value, not single bits; 2 | 16 = 18 below fails the same way.
    QTest::newRow("security bit set") << QVariant(int(0x80000002)) << QStringLiteral("Okänd");
    QTest::newRow("2 with a further bit") << QVariant(2 | 16) << QStringLiteral("Okänd");
    // The number is read whatever its integer width, so a qlonglong 2 gives the same text as an
    // int 2.
    QTest::newRow("64-bit 2") << QVariant(qlonglong(2)) << "Global Grupp";
    // An empty QVariant gives "Okänd" as well.
    QTest::newRow("no value") << QVariant() << QStringLiteral("Okänd");
}

void tst_DirectoryTexts::groupTypeText() {
    QFETCH(QVariant, groupType);
    QFETCH(QString, text);
    QCOMPARE(GroupTypeText(groupType), text);
}

void tst_DirectoryTexts::rightsKeyComparison_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("lookedUp");
    QTest::addColumn<bool>("same");
    QTest::newRow("exact") << "CLINIC\\alice"
                           << "CLINIC\\alice" << true;
    // After normalized(), keys compare without regard to case, so a group key stored in upper case
    // still matches the name as typed, including non-ASCII letters.
    QTest::newRow("group stored upper-case") << "CLINIC\\CLINIC USERS"
                                             << "CLINIC\\Clinic Users" << true;
    QTest::newRow("non-ASCII") << QStringLiteral("CLINIC\\VÅRDTEAM")
                               << QStringLiteral("CLINIC\\vårdteam") << true;
    // normalized() drops trailing blanks but keeps leading ones: "CLINIC\\bob  " equals
    // "CLINIC\\bob", while " CLINIC\\bob" does not.
    QTest::newRow("trailing blanks") << "CLINIC\\bob  "
                                     << "CLINIC\\bob" << true;
    QTest::newRow("leading blank counts") << " CLINIC\\bob"
                                          << "CLINIC\\bob" << false;
    QTest::newRow("other name") << "CLINIC\\bob"
                                << "CLINIC\\bo" << false;
}

void tst_DirectoryTexts::rightsKeyComparison() {
    QFETCH(QString, stored);
    QFETCH(QString, lookedUp);
    QFETCH(bool, same);
    // Only the equality of the two normalized forms is checked, not the form itself, so any
    // normalization that keeps these pairs equal or apart passes.
    QCOMPARE(RightsKeySet::normalized(stored) == RightsKeySet::normalized(lookedUp), same);
}

QTEST_APPLESS_MAIN(tst_DirectoryTexts)
#include "tst_DirectoryTexts.moc"
