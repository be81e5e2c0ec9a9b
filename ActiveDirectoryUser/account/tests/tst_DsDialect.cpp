// The directory query provider's text handling, without a directory: the dialect parser and
// the LDAP filter it makes, the connection string, and the test window's query texts.
#include <QtTest>

#include "DsConnectionString.h"
#include "DsDialect.h"
#include "DsError.h"
#include "TestAdQueries.h"

using namespace qmad::dsquery;
using namespace qmad::account;

// Each slot runs without a directory: the parser, the LDAP filter, the connection string and the
// window's query texts are checked as plain text in and text or exception out.
class tst_DsDialect : public QObject {
    Q_OBJECT
private slots:
    void parsesTheWindowsQueries_data();
    void parsesTheWindowsQueries();
    void valuesReachTheFilterEscaped_data();
    void valuesReachTheFilterEscaped();
    void refusesWhatTheDialectSubsetLacks_data();
    void refusesWhatTheDialectSubsetLacks();
    void windowQueriesCarryAnyNameUnchanged_data();
    void windowQueriesCarryAnyNameUnchanged();
    void connectionStringOfPlainValuesIsTheProvidersForm();
    void connectionStringKeepsEveryValue_data();
    void connectionStringKeepsEveryValue();
    void connectionStringRefusesOtherForms_data();
    void connectionStringRefusesOtherForms();
    void groupNameOfMemberValue_data();
    void groupNameOfMemberValue();
    void nameFilter_data();
    void nameFilter();
    void entryTextsAndAccountNames();
};

void tst_DsDialect::parsesTheWindowsQueries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QByteArray>("filter");

    // The window sends its queries as lines joined by CR LF, so the line break must count as a
    // blank between the two conditions.
    QTest::newRow("display name, two lines")
        << "SELECT displayname FROM 'LDAP://CLINIC' WHERE sAMAccountName = 'alice'\r\n"
           "AND objectClass = 'user'"
        << QStringList{"displayname"} << "CLINIC"
        << QByteArray("(&(sAMAccountName=alice)(objectClass=user))");
    QTest::newRow("memberOf, one condition")
        << "SELECT memberOf FROM 'LDAP://clinic.test' WHERE sAMAccountName = 'bob'"
        << QStringList{"memberOf"} << "clinic.test" << QByteArray("(sAMAccountName=bob)");
    QTest::newRow("group lookup")
        << "SELECT sAMAccountName, name FROM 'LDAP://CLINIC' WHERE objectClass = 'Group'\r\n"
           "AND name = 'Clinic Users'"
        << QStringList{"sAMAccountName", "name"} << "CLINIC"
        << QByteArray("(&(objectClass=Group)(name=Clinic Users))");
    // Without WHERE there are no conditions, and the filter then matches every entry as
    // (objectClass=*); keywords and the path prefix are also accepted in lower case.
    QTest::newRow("no WHERE") << "select cn,sn from 'ldap://CLINIC'" << QStringList{"cn", "sn"}
                              << "CLINIC" << QByteArray("(objectClass=*)");
    // Tabs, bare LF and CR LF all separate tokens, even around the comma of the select list and
    // the equals sign.
    QTest::newRow("keywords in any case, tabs and line breaks")
        << "sElEcT\tmail\n,\r\ncn\nFrOm\n'LDAP://CLINIC'\twHeRe\ncn='x'\nand\nsn\t=\t'y'"
        << QStringList{"mail", "cn"} << "CLINIC" << QByteArray("(&(cn=x)(sn=y))");
    QTest::newRow("attribute with a hyphen")
        << "SELECT msDS-User-Account-Control-Computed FROM 'LDAP://CLINIC' WHERE cn = 'a'"
        << QStringList{"msDS-User-Account-Control-Computed"} << "CLINIC" << QByteArray("(cn=a)");
    // An empty quoted value is kept as an empty value, giving (sAMAccountName=) rather than a
    // syntax error.
    QTest::newRow("empty value (no user chosen)")
        << "SELECT displayname FROM 'LDAP://CLINIC' WHERE sAMAccountName = ''"
        << QStringList{"displayname"} << "CLINIC" << QByteArray("(sAMAccountName=)");
}

void tst_DsDialect::parsesTheWindowsQueries() {
    QFETCH(QString, text);
    QFETCH(QStringList, attributes);
    QFETCH(QString, domain);
    QFETCH(QByteArray, filter);
    const DsStatement s = ParseDsStatement(text);
    QCOMPARE(s.attributes, attributes);
    QCOMPARE(s.domain, domain);
    // The domain is compared exactly as written in the path, so 'CLINIC' and 'clinic.test' keep
    // their case.
    QCOMPARE(LdapFilterOf(s.conditions), filter);
}

// Each row is the value as typed between quotes in the query and the one-condition filter it must
// give; the first rows cover the dialect's quote doubling, the rest the LDAP escaping of the
// result.
void tst_DsDialect::valuesReachTheFilterEscaped_data() {
    QTest::addColumn<QString>("quotedValue");  // as written in the query text
    QTest::addColumn<QByteArray>("filter");

    QTest::newRow("doubled quote") << "'o''neil'" << QByteArray("(cn=o'neil)");
    // Four quotes are an opening quote, a doubled quote and a closing quote, so the value is a
    // single quote.
    QTest::newRow("only a quote") << "''''" << QByteArray("(cn=')");
    QTest::newRow("two doubled quotes") << "'a''''b'" << QByteArray("(cn=a''b)");
    // An asterisk goes out as \2A, so a value can never act as a wildcard in the search.
    QTest::newRow("asterisk is no wildcard") << "'bulk*'" << QByteArray("(cn=bulk\\2A)");
    QTest::newRow("lone asterisk") << "'*'" << QByteArray("(cn=\\2A)");
    QTest::newRow("parentheses") << "'Team (A)'" << QByteArray("(cn=Team \\28A\\29)");
    // Every parenthesis and asterisk of the value is escaped, so the value cannot close the
    // condition and add an OR of its own.
    QTest::newRow("filter injection")
        << "'x)(|(objectClass=*'" << QByteArray("(cn=x\\29\\28|\\28objectClass=\\2A)");
    QTest::newRow("backslash") << "'CLINIC\\alice'" << QByteArray("(cn=CLINIC\\5Calice)");
    // The backslash of a DN-style escape becomes \5C while the comma stays, since a comma needs no
    // escaping in a filter.
    QTest::newRow("escaped comma of a DN")
        << "'Smith\\, John'" << QByteArray("(cn=Smith\\5C, John)");
    QTest::newRow("double quotes stay")
        << "'Smith, John \"Jack\"'" << QByteArray("(cn=Smith, John \"Jack\")");
    // Text that looks like another condition stays inside the value once its quotes are doubled.
    QTest::newRow("keywords inside a value")
        << "'a'' OR cn = ''b'" << QByteArray("(cn=a' OR cn = 'b)");
    // Non-ASCII text is escaped byte by byte from its UTF-8 form: å is the two bytes C3 A5, so
    // 'åsa' gives \C3\A5sa.
    QTest::newRow("non-ASCII as UTF-8")
        << QString::fromUtf8("'åsa'") << QByteArray("(cn=\\C3\\A5sa)");
}

void tst_DsDialect::valuesReachTheFilterEscaped() {
    QFETCH(QString, quotedValue);
    QFETCH(QByteArray, filter);
    const DsStatement s =
        ParseDsStatement("SELECT name FROM 'LDAP://CLINIC' WHERE cn = " + quotedValue);
    // Exactly one condition proves the whole quoted text was read as a single value.
    QCOMPARE(s.conditions.size(), 1);
    QCOMPARE(LdapFilterOf(s.conditions), filter);
}

// Every row must be refused; the rows cover statements, paths, operators, value forms and trailing
// text outside the supported subset.
void tst_DsDialect::refusesWhatTheDialectSubsetLacks_data() {
    QTest::addColumn<QString>("text");
    const QString from = "SELECT name FROM 'LDAP://CLINIC' ";
    QTest::newRow("empty") << "";
    QTest::newRow("other statement") << "DELETE FROM 'LDAP://CLINIC'";
    QTest::newRow("select star") << "SELECT * FROM 'LDAP://CLINIC'";
    QTest::newRow("no select list") << "SELECT FROM 'LDAP://CLINIC'";
    QTest::newRow("trailing comma") << "SELECT a, FROM 'LDAP://CLINIC'";
    QTest::newRow("unquoted path") << "SELECT a FROM LDAP://CLINIC";
    QTest::newRow("global catalogue path") << "SELECT a FROM 'GC://CLINIC'";
    QTest::newRow("path with a DN") << "SELECT a FROM 'LDAP://CLINIC/DC=clinic,DC=test'";
    QTest::newRow("path with a quote") << "SELECT a FROM 'LDAP://CLI''NIC'";
    QTest::newRow("empty domain") << "SELECT a FROM 'LDAP://'";
    QTest::newRow("OR") << from + "WHERE a = 'b' OR c = 'd'";
    QTest::newRow("NOT") << from + "WHERE NOT a = 'b'";
    QTest::newRow("LIKE") << from + "WHERE a LIKE 'b*'";
    QTest::newRow("other operator") << from + "WHERE a >= 'b'";
    QTest::newRow("unquoted value") << from + "WHERE a = b";
    QTest::newRow("number value") << from + "WHERE a = 1";
    QTest::newRow("double-quoted value") << from + "WHERE a = \"b\"";
    QTest::newRow("parenthesised condition") << from + "WHERE (a = 'b')";
    QTest::newRow("unclosed quote") << from + "WHERE a = 'b";
    // A single quote inside a value ends it, and the leftover Brien' then fails to parse.
    QTest::newRow("quote closed by a lone quote inside") << from + "WHERE a = 'O'Brien'";
    QTest::newRow("dangling AND") << from + "WHERE a = 'b' AND";
    QTest::newRow("empty WHERE") << from + "WHERE";
    QTest::newRow("ORDER BY") << from + "ORDER BY name";
    QTest::newRow("semicolon") << from + "WHERE a = 'b';";
    QTest::newRow("second statement") << from + "WHERE a = 'b'; DROP x";
    QTest::newRow("comment") << from + "-- x";
    // A semicolon is refused both after a condition and inside an attribute name.
    QTest::newRow("attribute with options") << "SELECT a;binary FROM 'LDAP://CLINIC'";
    QTest::newRow("keyword as attribute") << "SELECT from FROM 'LDAP://CLINIC'";
}

// Any refusal must be a DsError whose text says either Unsupported or Syntax; returning normally
// fails the row.
void tst_DsDialect::refusesWhatTheDialectSubsetLacks() {
    QFETCH(QString, text);
    try {
        ParseDsStatement(text);
        QFAIL("accepted");
    } catch (const DsError& e) {
        QVERIFY2(e.text().contains("Unsupported") || e.text().contains("Syntax"),
                 qPrintable(e.text()));
    }
}

// Names handed to the window's query builders, including ones with quotes, parentheses, asterisks,
// a backslash and an empty name.
void tst_DsDialect::windowQueriesCarryAnyNameUnchanged_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "alice";
    QTest::newRow("quote") << "o'neil";
    QTest::newRow("quotes around") << "'x'";
    QTest::newRow("parenthesis and asterisk") << "a(b)*";
    QTest::newRow("backslash") << "CLINIC\\alice";
    QTest::newRow("SQL-like text") << "x' OR name = 'y";
    QTest::newRow("empty") << "";
}

// For each builder, the built lines are joined as the window sends them and parsed back; the
// condition value must equal the given name, so the builders' quoting and the parser's unquoting
// undo each other.
void tst_DsDialect::windowQueriesCarryAnyNameUnchanged() {
    QFETCH(QString, name);
    const auto join = [](const QStringList& lines) { return lines.join("\r\n"); };
    DsStatement s = ParseDsStatement(join(DisplayNameQuery("CLINIC", name)));
    QCOMPARE(s.attributes, QStringList{"displayname"});
    QCOMPARE(s.conditions.size(), 2);
    QCOMPARE(s.conditions[0].attribute, QString("sAMAccountName"));
    QCOMPARE(s.conditions[0].value, name);
    QCOMPARE(s.conditions[1].value, QString("user"));

    s = ParseDsStatement(join(MemberOfQuery("CLINIC", name)));
    QCOMPARE(s.conditions.size(), 1);
    QCOMPARE(s.conditions[0].value, name);

    s = ParseDsStatement(join(GroupQuery("CLINIC", name)));
    QCOMPARE(s.attributes, (QStringList{"sAMAccountName", "name"}));
    QCOMPARE(s.conditions.size(), 2);
    QCOMPARE(s.conditions[1].attribute, QString("name"));
    QCOMPARE(s.conditions[1].value, name);
}

// Plain values appear unquoted, in a fixed order of parts, after Password= and User ID=.
void tst_DsDialect::connectionStringOfPlainValuesIsTheProvidersForm() {
    QCOMPARE(BuildDsConnectionString("Al1ce!Passw0rd", "alice"),
             QString("Provider=ADsDSOObject;Password=Al1ce!Passw0rd;User ID=alice;"
                     "Encrypt Password=False;Data Source=Active Directory Provider;Mode=Read;"
                     "Bind Flags=0;ADSI Flag=1"));
    // Empty password and user still keep both parts: the second and third ';'-separated parts read
    // Password=;User ID=.
    QCOMPARE(BuildDsConnectionString("", "").section(';', 1, 2), QString("Password=;User ID="));
}

// Values that would break a naive key=value;… string: semicolons, a whole extra part, quotes,
// equals signs, surrounding blanks, empty and non-ASCII text.
void tst_DsDialect::connectionStringKeepsEveryValue_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::newRow("plain") << "secret"
                           << "CLINIC\\alice";
    QTest::newRow("semicolon") << "a;b"
                               << "alice@clinic.test";
    QTest::newRow("a whole part in the password") << "x;User ID=Administrator"
                                                  << "alice";
    QTest::newRow("double quotes") << "\"q\"\""
                                   << "a\"b";
    QTest::newRow("single quote") << "it's"
                                  << "o'neil";
    QTest::newRow("equals signs") << "a=b=="
                                  << "alice";
    QTest::newRow("blanks around") << "  pw  "
                                   << " alice ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Ås4!Passw0rd") << QString::fromUtf8("åsa");
}

// Building and parsing back must return both values unchanged and the fixed data source, so
// whatever quoting the builder adds is removed exactly by the parser.
void tst_DsDialect::connectionStringKeepsEveryValue() {
    QFETCH(QString, password);
    QFETCH(QString, user);
    const DsConnectionSettings s = ParseDsConnectionString(BuildDsConnectionString(password, user));
    QCOMPARE(s.password, password);
    QCOMPARE(s.userId, user);
    QCOMPARE(s.dataSource, QString(kDsDataSource));
}

// Each row differs from the builder's form in one way: another provider, reordered or extra parts,
// a broken quote, an encrypted password, write mode or a missing last part.
void tst_DsDialect::connectionStringRefusesOtherForms_data() {
    QTest::addColumn<QString>("text");
    const QString tail = ";Encrypt Password=False;Data Source=x;Mode=Read;Bind Flags=0;ADSI Flag=1";
    QTest::newRow("empty") << "";
    QTest::newRow("other provider") << "Provider=SQLOLEDB.1;Password=TopSecret;User ID=u" + tail;
    QTest::newRow("parts swapped") << "Provider=ADsDSOObject;User ID=u;Password=TopSecret" + tail;
    // An unquoted password containing ;User ID=… adds a second User ID part, which must be refused
    // rather than letting the later value win.
    QTest::newRow("part added by an unquoted password")
        << "Provider=ADsDSOObject;Password=TopSecret;User ID=Administrator;User ID=u" + tail;
    QTest::newRow("password with a bare semicolon")
        << "Provider=ADsDSOObject;Password=Top;Secret;User ID=u" + tail;
    QTest::newRow("unclosed quote")
        << "Provider=ADsDSOObject;Password=\"TopSecret;User ID=u" + tail;
    QTest::newRow("text after a quoted value")
        << "Provider=ADsDSOObject;Password=\"Top\"Secret;User ID=u" + tail;
    QTest::newRow("encrypted password") << "Provider=ADsDSOObject;Password=TopSecret;User ID=u;"
                                           "Encrypt Password=True;Data Source=x;Mode=Read;"
                                           "Bind Flags=0;ADSI Flag=1";
    QTest::newRow("write mode") << "Provider=ADsDSOObject;Password=TopSecret;User ID=u;"
                                   "Encrypt Password=False;Data Source=x;Mode=Write;"
                                   "Bind Flags=0;ADSI Flag=1";
    QTest::newRow("missing last part") << "Provider=ADsDSOObject;Password=TopSecret;User ID=u;"
                                          "Encrypt Password=False;Data Source=x;Mode=Read;"
                                          "Bind Flags=0";
}

// The refusal must start with Invalid connection string; since the rows that carry a password use
// one containing Secret, the message must never include it.
void tst_DsDialect::connectionStringRefusesOtherForms() {
    QFETCH(QString, text);
    try {
        ParseDsConnectionString(text);
        QFAIL("accepted");
    } catch (const DsError& e) {
        QVERIFY2(e.text().startsWith("Invalid connection string"), qPrintable(e.text()));
        QVERIFY2(!e.text().contains("Secret"), "the password shows in the message");
    }
}

// Each row is a memberOf value, whether GroupNameOfMember gives a name, and that name.
void tst_DsDialect::groupNameOfMemberValue_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("group");
    QTest::newRow("group") << "CN=Clinic Users,CN=Users,DC=clinic,DC=test" << true
                           << "Clinic Users";
    QTest::newRow("non-ASCII") << QString::fromUtf8("CN=vårdteam,OU=Clinic,DC=clinic,DC=test")
                               << true << QString::fromUtf8("vårdteam");
    // The \, escape inside the CN is read as a plain comma, so the name ends only at the first
    // unescaped comma.
    QTest::newRow("escaped comma in the name")
        << "CN=Smith\\, John,OU=Clinic,DC=clinic,DC=test" << true << "Smith, John";
    QTest::newRow("quote in the name") << "CN=O'Brien,DC=clinic,DC=test" << true << "O'Brien";
    // Without a comma or without CN= there is no name; if a comma comes before CN= the value is
    // still taken, with an empty name.
    QTest::newRow("no comma") << "CN=Lonely" << false << "";
    QTest::newRow("no CN=") << "OU=Clinic,DC=clinic,DC=test" << false << "";
    QTest::newRow("comma before CN=") << "OU=x,CN=y" << true << "";
    // CN= is searched anywhere in the value, not only at its start.
    QTest::newRow("CN= later, not a DN") << "group CN=Team,rest" << true << "Team";
}

void tst_DsDialect::groupNameOfMemberValue() {
    QFETCH(QString, value);
    QFETCH(bool, listed);
    QFETCH(QString, group);
    const std::optional<QString> name = GroupNameOfMember(value);
    QCOMPARE(name.has_value(), listed);
    if (listed)
        QCOMPARE(*name, group);
}

// Whether a name filter text turns filtering on: a single blank or a leading tab keeps it off,
// while two blanks or two letters turn it on.
void tst_DsDialect::nameFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("on");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one blank") << " " << false;
    QTest::newRow("two blanks") << "  " << true;
    QTest::newRow("blank and letter") << " a" << true;
    QTest::newRow("tab first") << "\tan" << false;
    QTest::newRow("letters") << "an" << true;
}

void tst_DsDialect::nameFilter() {
    QFETCH(QString, filter);
    QFETCH(bool, on);
    QCOMPARE(NameFilterOn(filter), on);
}

// Matching ignores case, non-ASCII letters included; an entry text is the lower-cased account
// name, a colon and a blank, then the display name, and the account name read back is the text
// before the first colon, or a null string when there is none.
void tst_DsDialect::entryTextsAndAccountNames() {
    QVERIFY(MatchesNameFilter("Anna", "an"));
    QVERIFY(MatchesNameFilter("JOHAN", "An"));
    QVERIFY(!MatchesNameFilter("Bo", "an"));
    QVERIFY(MatchesNameFilter(QString::fromUtf8("ÅSA"), QString::fromUtf8("å")));
    QCOMPARE(UserEntryText("JOHAN", "Johan Berg"), QString("johan: Johan Berg"));
    QCOMPARE(UserEntryText(QString::fromUtf8("ÅSA"), ""), QString::fromUtf8("åsa: "));
    QCOMPARE(AccountNameOfEntry("o'neil: Shaq O'Neil"), QString("o'neil"));
    QCOMPARE(AccountNameOfEntry("smith: Smith, John: \"Jack\""), QString("smith"));
    QCOMPARE(AccountNameOfEntry(""), QString());
    QCOMPARE(AccountNameOfEntry("no colon"), QString());
}

QTEST_GUILESS_MAIN(tst_DsDialect)
#include "tst_DsDialect.moc"
