// The directory query provider against the test domain: logging in with the typed
// credentials, the window's queries, escaping of values, paging, multi-valued fields.
#include <QtTest>

#include <QRegularExpression>

#include <QSet>

#include "ADHelper.h"
#include "DirectoryOptions.h"
#include "DsConnection.h"
#include "DsConnectionString.h"
#include "DsError.h"
#include "DsQuery.h"
#include "TestAdQueries.h"
#include "TestDomain.h"

using namespace qmad::dsquery;

// Each slot runs against the test domain described by TestDomain, so it needs a reachable
// controller and the directory module loaded in initTestCase.
class tst_DsQueryLdap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void logsInWithEachFormOfTheUserName_data();
    void logsInWithEachFormOfTheUserName();
    void refusedLoginCarriesTheServersText_data();
    void refusedLoginCarriesTheServersText();
    void noServerIsAnErrorWithItsReason();
    void valuesFindExactlyTheirAccount_data();
    void valuesFindExactlyTheirAccount();
    void fieldsByNameAndEmptyResults();
    void memberOfIsAnArrayWithBounds();
    void pagedSearchReturnsEveryEntry();
    void idleDisconnectIsSurvived();
    void queryOutsideTheDialectFailsClearly();
    void anotherDomainNameOfTheSameDirectory();

private:
    qmad::adsi::DirectoryOptions options() const;
    void connect(DsConnection& c, const QString& user, const QString& password,
                 const QString& domain);
    QList<QStringList> rowsOf(DsConnection& c, const QString& text, const QString& field);

    // Source of the fixture's facts (addresses, passwords, user lists); checked once in
    // initTestCase.
    TestDomain domain_;
    QString alicePassword_;
};

// Fails the whole test case early when the fixture or the directory module is missing, with the
// reason as the message.
void tst_DsQueryLdap::initTestCase() {
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    alicePassword_ = domain_.fact("AD_ALICE_PASSWORD");
    // The provider speaks to the directory through the program's directory module.
    qmad::adsi::ADsBindLibrary();
    QVERIFY2(qmad::adsi::ADsAvailable(), qPrintable(qmad::adsi::ADsBindingError()));
}

void tst_DsQueryLdap::cleanupTestCase() {
    // Pairs with ADsBindLibrary in initTestCase.
    qmad::adsi::ADsReleaseLibrary();
}

qmad::adsi::DirectoryOptions tst_DsQueryLdap::options() const {
    qmad::adsi::DirectoryOptions o;
    const QString uri = domain_.fact("AD_LDAP_URI");
    o.servers.insert(domain_.netbiosName().toUpper(), uri);
    o.servers.insert(domain_.dnsName().toUpper(), uri);
    o.caFile = domain_.fact("AD_CA_CERT");
    o.dnsServer = domain_.ip();
    return o;
}

// Sets the connection string, domain and directory options before open(), which logs in with them;
// open() throws DsError on refusal.
void tst_DsQueryLdap::connect(DsConnection& c, const QString& user, const QString& password,
                              const QString& domain) {
    c.setConnectionString(BuildDsConnectionString(password, user));
    c.setDomain(domain);
    c.setDirectoryOptions(options());
    c.open();
}

// Runs one query and returns, for each row, every value of the field between the array's low and
// high bound; a null field gives an empty list for its row.
QList<QStringList> tst_DsQueryLdap::rowsOf(DsConnection& c, const QString& text,
                                           const QString& field) {
    DsQuery q(&c);
    q.setSql({text});
    q.open();
    QList<QStringList> rows;
    for (q.first(); !q.eof(); q.next()) {
        const DsField f = q.fieldByName(field);
        QStringList values;
        if (!f.isNull()) {
            const DsArray a = f.asArray();
            for (int i = a.lowBound(); i <= a.highBound(); ++i)
                values << a.at(i);
        }
        rows << values;
    }
    return rows;
}

void tst_DsQueryLdap::logsInWithEachFormOfTheUserName_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");  // the connection's domain; empty: from the name
    QTest::newRow("bare name with the domain") << "alice"
                                               << "CLINIC";
    QTest::newRow("DOMAIN\\user") << "CLINIC\\alice"
                                  << "";
    QTest::newRow("user@domain") << "alice@clinic.test"
                                 << "";
    QTest::newRow("DNS domain") << "alice"
                                << "clinic.test";
}

void tst_DsQueryLdap::logsInWithEachFormOfTheUserName() {
    QFETCH(QString, user);
    QFETCH(QString, domain);
    DsConnection c;
    connect(c, user, alicePassword_, domain);
    QVERIFY(c.connected());
    // The field is asked for as displayname while the query says displayName, so field lookup
    // cannot depend on case.
    const auto rows = rowsOf(
        c, "SELECT displayName FROM 'LDAP://CLINIC' WHERE sAMAccountName = 'alice'", "displayname");
    QCOMPARE(rows, (QList<QStringList>{{"Alice Andersson"}}));
}

// The typed credentials go to the domain's KDC: its reason (and the NTSTATUS it names) is
// the text.
void tst_DsQueryLdap::refusedLoginCarriesTheServersText_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    // The third entry of the comma-separated user list; value() gives an empty name when the list
    // has fewer entries.
    const QString wrongUser = domain_.fact("AD_WRONGPW_USERS").split(',').value(2);
    QTest::newRow("wrong password") << wrongUser << "Not-the-password-1"
                                    << "Preauthentication failed|revoked";
    QTest::newRow("no such user") << "nobody-here"
                                  << "Whatever-1"
                                  << "not found in Kerberos database";
    QTest::newRow("disabled") << "carol"
                              << "Car0l!Passw0rd"
                              << "NTSTATUS 0xc0000072";
    QTest::newRow("empty password") << "alice"
                                    << ""
                                    << "empty user name or password";
}

// The typed password must never appear in the error, and the connection must stay closed after the
// refusal.
void tst_DsQueryLdap::refusedLoginCarriesTheServersText() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    DsConnection c;
    try {
        connect(c, user, password, "CLINIC");
        QFAIL("logged in");
    } catch (const DsError& e) {
        bool found = false;
        for (const QString& r : reason.split('|'))
            found = found || e.text().contains(r);
        QVERIFY2(found, qPrintable(e.text()));
        // An empty password is skipped because every text contains the empty string.
        if (!password.isEmpty())
            QVERIFY(!e.text().contains(password));
    }
    QVERIFY(!c.connected());
}

// The CLINIC entry is replaced by port 1 on the controller's address, where the test expects no
// LDAP service, while the DNS-name entry keeps the working URI.
void tst_DsQueryLdap::noServerIsAnErrorWithItsReason() {
    DsConnection c;
    qmad::adsi::DirectoryOptions o = options();
    o.servers.insert("CLINIC", "ldap://" + domain_.ip() + ":1");
    c.setConnectionString(BuildDsConnectionString(alicePassword_, "alice"));
    c.setDomain("CLINIC");
    c.setDirectoryOptions(o);
    try {
        c.open();
        QFAIL("connected");
    } catch (const DsError& e) {
        // The reason names the unreachable controller, in the LDAP library's words or the
        // connection code's own.
        QVERIFY2(e.text().contains(QRegularExpression("contact|no domain controller .* answered",
                                                      QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(e.text()));
    }
}

// Each row is an attribute, a value and the sAMAccountName of every account the search must find;
// an empty list means the value must match nothing.
void tst_DsQueryLdap::valuesFindExactlyTheirAccount_data() {
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("found");  // sAMAccountName of each row
    QTest::newRow("quote") << "sAMAccountName"
                           << "o'neil" << QStringList{"o'neil"};
    QTest::newRow("quote in the display name") << "displayName"
                                               << "Shaq O'Neil" << QStringList{"o'neil"};
    QTest::newRow("comma and double quotes") << "displayName"
                                             << "Smith, John \"Jack\"" << QStringList{"smith"};
    QTest::newRow("comma in the common name") << "cn"
                                              << "Smith, John" << QStringList{"smith"};
    QTest::newRow("asterisk is no wildcard") << "sAMAccountName"
                                             << "bulk0000*" << QStringList{};
    QTest::newRow("lone asterisk") << "sAMAccountName"
                                   << "*" << QStringList{};
    QTest::newRow("filter injection") << "sAMAccountName"
                                      << "alice)(sAMAccountName=bob" << QStringList{};
    QTest::newRow("or injection") << "sAMAccountName"
                                  << "x)(|(objectClass=*" << QStringList{};
    QTest::newRow("parentheses") << "displayName"
                                 << "Alice (Andersson)" << QStringList{};
    QTest::newRow("backslash") << "sAMAccountName"
                               << "CLINIC\\alice" << QStringList{};
    QTest::newRow("non-ASCII") << "sAMAccountName" << QString::fromUtf8("åsa")
                               << QStringList{QString::fromUtf8("åsa")};
    QTest::newRow("empty") << "sAMAccountName"
                           << "" << QStringList{};
}

// QuotedDsValue builds the quoted form the dialect reads, so these rows test the whole path from
// the value through the filter escaping to the server's exact match; sorting makes row order
// irrelevant.
void tst_DsQueryLdap::valuesFindExactlyTheirAccount() {
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QFETCH(QStringList, found);
    DsConnection c;
    connect(c, "alice", alicePassword_, "CLINIC");
    const QString text = "SELECT sAMAccountName FROM 'LDAP://CLINIC' WHERE " + attribute + " = " +
                         QuotedDsValue(value) + " AND objectClass = 'user'";
    QStringList names;
    for (const QStringList& row : rowsOf(c, text, "samaccountname"))
        names << row.value(0);
    names.sort();
    QCOMPARE(names, found);
}

// Field names are matched whatever their case; asking for an attribute the query did not select
// throws, while an empty result gives a null field that reads as an empty string.
void tst_DsQueryLdap::fieldsByNameAndEmptyResults() {
    DsConnection c;
    connect(c, "alice", alicePassword_, "CLINIC");
    DsQuery q(&c);
    q.setSql(qmad::account::GroupQuery("CLINIC", "Clinic Users"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldByName("SAMACCOUNTNAME").asString(), QString("Clinic Users"));
    QCOMPARE(q.fieldByName("Name").asString(), QString("Clinic Users"));
    QVERIFY_THROWS_EXCEPTION(DsError, q.fieldByName("mail"));

    q.setSql(qmad::account::DisplayNameQuery("CLINIC", "nobody-here"));
    q.open();
    QVERIFY(q.eof());
    QCOMPARE(q.recordCount(), 0);
    QVERIFY(q.fieldByName("displayname").isNull());
    QCOMPARE(q.fieldByName("displayname").asString(), QString());
}

// alice belongs to three groups, so the memberOf array runs from bound 0 to bound 2; each DN is
// reduced to its group name before comparing.
void tst_DsQueryLdap::memberOfIsAnArrayWithBounds() {
    DsConnection c;
    connect(c, "alice", alicePassword_, "CLINIC");
    DsQuery q(&c);
    q.setSql(qmad::account::MemberOfQuery("CLINIC", "alice"));
    q.open();
    const DsArray groups = q.field(0).asArray();
    QCOMPARE(groups.lowBound(), 0);
    QCOMPARE(groups.highBound(), 2);
    QStringList names;
    for (int i = groups.lowBound(); i <= groups.highBound(); ++i)
        names << *qmad::account::GroupNameOfMember(groups.at(i));
    names.sort();
    QCOMPARE(names,
             (QStringList{"Clinic Newsletter", "Clinic Users", QString::fromUtf8("vårdteam")}));

    // An account in no group still yields one row, but its memberOf field has no array and
    // asArray() throws.
    q.setSql(qmad::account::MemberOfQuery("CLINIC", "bulk00001"));  // in no group
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QVERIFY_THROWS_EXCEPTION(DsError, q.field(0).asArray());
}

// The fixture's count of bulk users, 2500 when it names none, must exceed two pages so at least
// three pages are fetched.
void tst_DsQueryLdap::pagedSearchReturnsEveryEntry() {
    DsConnection c;
    connect(c, "alice", alicePassword_, "CLINIC");
    const QString bulk = domain_.fact("AD_BULK_USERS");
    const int expected = bulk.isEmpty() ? 2500 : bulk.toInt();
    QVERIFY(expected > 2 * DsDirectory::kPageSize);
    DsQuery q(&c);
    q.setSql(
        {"SELECT sAMAccountName, displayName FROM 'LDAP://CLINIC' WHERE objectClass = "
         "'user'"});
    q.open();
    QSet<QString> names;
    for (q.first(); !q.eof(); q.next())
        names.insert(q.fieldByName("sAMAccountName").asString());
    // Collecting into a set catches an entry repeated across page boundaries: the set would then
    // be smaller than recordCount().
    QCOMPARE(names.size(), q.recordCount());  // no entry twice across pages
    int bulkUsers = 0;
    for (const QString& n : names)
        bulkUsers += n.startsWith("bulk") ? 1 : 0;
    QCOMPARE(bulkUsers, expected);
}

// The controller closes a connection left idle past its limit; the window's next query
// connects again with the same login and gets the same rows.
void tst_DsQueryLdap::idleDisconnectIsSurvived() {
    // The wait below is the limit plus two seconds, so a limit of 30 means a 32-second wait; a
    // limit of zero or none fails the test.
    const int idle = domain_.fact("AD_LDAP_IDLE_TIMEOUT").toInt();
    QVERIFY2(idle > 0 && idle <= 30, "the fixture needs a short idle limit");
    DsConnection c;
    connect(c, "alice", alicePassword_, "CLINIC");
    const auto groupName = [&c] {
        DsQuery q(&c);
        q.setSql(qmad::account::GroupQuery("CLINIC", "Clinic Users"));
        q.open();
        return q.recordCount() == 1 ? q.fieldByName("SAMACCOUNTNAME").asString() : QString();
    };
    QCOMPARE(groupName(), QStringLiteral("Clinic Users"));
    QTest::qWait((idle + 2) * 1000);
    QCOMPARE(groupName(), QStringLiteral("Clinic Users"));
}

// A lone quote inside the value is outside the dialect, so open() must throw before anything is
// sent, and the query must not be left active.
void tst_DsQueryLdap::queryOutsideTheDialectFailsClearly() {
    DsConnection c;
    connect(c, "alice", alicePassword_, "CLINIC");
    DsQuery q(&c);
    q.setSql({"SELECT displayname FROM 'LDAP://CLINIC' WHERE sAMAccountName = 'o'neil'"});
    try {
        q.open();
        QFAIL("ran");
    } catch (const DsError& e) {
        QVERIFY2(e.text().startsWith("Unsupported directory query"), qPrintable(e.text()));
    }
    QVERIFY(!q.isActive());
}

// The connection was opened for CLINIC, yet a query naming the DNS domain is answered; once
// closed, any further query throws DsError.
void tst_DsQueryLdap::anotherDomainNameOfTheSameDirectory() {
    DsConnection c;
    connect(c, "alice", alicePassword_, "CLINIC");
    const auto rows =
        rowsOf(c, "SELECT displayName FROM 'LDAP://clinic.test' WHERE sAMAccountName = 'alice'",
               "displayName");
    QCOMPARE(rows, (QList<QStringList>{{"Alice Andersson"}}));
    c.close();
    QVERIFY(!c.connected());
    QVERIFY_THROWS_EXCEPTION(DsError, rowsOf(c, "SELECT cn FROM 'LDAP://CLINIC'", "cn"));
}

QTEST_GUILESS_MAIN(tst_DsQueryLdap)
#include "tst_DsQueryLdap.moc"
