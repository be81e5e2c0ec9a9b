// The Active Directory provider against the test domain (a real Samba domain controller on a
// loopback address, started by the test_ad fixture): logins, TLS verification, the listing
// and its mapping, paging, and user binds served from the listing.

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "ADHelper.h"
#include "ConnectionFacts.h"

using namespace qmad::adsi;

namespace {

// What list records for each object. className is always set. fullName and the two flags are
// filled only for class User, through a second bind of the account. groupType is filled only for
// class Group. Reading a name the hash lacks through operator[] yields all defaults.
struct Account {
    QString className, fullName;
    bool disabled = false, locked = false;
    int groupType = 0;
};

}  // namespace

// ad_ holds the fixture's connection facts, read once in initTestCase. ticketCache_ is the
// Kerberos credential cache file that this process creates and removes at the end.
class TestLdapProvider : public QObject {
    Q_OBJECT
    QHash<QString, QString> ad_;
    QString ticketCache_;

    // The configuration most tests use. CLINIC and OTHER both point at the fixture's StartTLS URI,
    // DEAD at an address where nothing listens, plus one optional extra entry. The extra domain is
    // upper-cased first, so options("CLINIC", uri) replaces CLINIC's server rather than adding
    // another key. An empty `ca` keeps the fixture's CA file.
    DirectoryOptions options(const QString& domain = {}, const QString& uri = {},
                             const QString& ca = {}) {
        DirectoryOptions o;
        o.servers.insert("CLINIC", ad_["AD_LDAP_URI"]);
        o.servers.insert("OTHER", ad_["AD_LDAP_URI"]);  // served by CLINIC's controller
        o.servers.insert("DEAD", "ldap://" + ad_["AD_DEAD_DC_IP"]);  // nothing listens there
        if (!domain.isEmpty())
            o.servers.insert(domain.toUpper(), uri);
        o.caFile = ca.isEmpty() ? ad_["AD_CA_CERT"] : ca;
        o.dnsServer = ad_["AD_IP"];  // the domain's DNS; never the machine's name server
        o.timeoutSeconds = 20;
        return o;
    }

    // Sets the class filter, walks the container and returns the objects keyed by name. A User is
    // bound again by its WinNT path to read its full name and flags; a Group's groupType is read
    // through IADsGroup. A QVERIFY inside the lambda returns only from the lambda, so a failed
    // check is recorded while the walk goes on.
    QHash<QString, Account> list(const std::shared_ptr<IADsContainer>& container,
                                 const QString& domain, const QStringList& filter,
                                 QStringList* order = nullptr) {
        QHash<QString, Account> accounts;
        AdsCheck(container->put_Filter(filter));
        EnumerateContainer(container, [&](const std::shared_ptr<IADs>& object) {
            QString name;
            Account a;
            AdsCheck(object->get_Name(name));
            AdsCheck(object->get_Class(a.className));
            if (a.className == "User") {
                std::shared_ptr<IADsUser> user;
                // Success is judged by whether `user` was set, through the QVERIFY2 that follows,
                // not by the returned status.
                ADsGetObject("WinNT://" + domain + "/" + name, user);
                QVERIFY2(user, qPrintable(name));
                AdsCheck(user->get_FullName(a.fullName));
                AdsCheck(user->get_AccountDisabled(a.disabled));
                AdsCheck(user->get_IsAccountLocked(a.locked));
            } else if (a.className == "Group") {
                auto group = queryInterface<IADsGroup>(object);
                QVERIFY(group);
                QVariant type;
                AdsCheck(group->Get("groupType", type));
                a.groupType = type.toInt();
            }
            accounts.insert(name, a);
            if (order)
                order->append(name);
        });
        return accounts;
    }

    // Logs in as the running account, with no credentials given. On failure it logs the module's
    // description and returns a null container, which callers check with QVERIFY.
    std::shared_ptr<IADsContainer> login(const QString& domain) {
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsGetObject("WinNT://" + domain, container);
        if (hr != S_OK)
            qWarning("%s", qPrintable(ADsStatusText(hr)));
        return container;
    }

private slots:
    // Order matters here. The Kerberos variables are set before kinit runs and before the module
    // is bound, so both use the fixture's configuration and this process's own cache. kinit reads
    // the password from standard input, and closing the write channel ends that input.
    void initTestCase() {
        ad_ = readConnectionFacts();
        QVERIFY2(!ad_.isEmpty(), "no test domain: run with the test_ad fixture");
        // The Kerberos library reads these; the program itself reads no environment.
        ticketCache_ =
            QDir::temp().filePath("qmad-adsi-krb5cc-%1").arg(QCoreApplication::applicationPid());
        qputenv("KRB5_CONFIG", ad_["AD_KRB5_CONFIG"].toLocal8Bit());
        qputenv("KRB5CCNAME", ("FILE:" + ticketCache_).toLocal8Bit());
        QProcess kinit;
        kinit.start("kinit", {"alice@" + ad_["AD_REALM"]});
        QVERIFY(kinit.waitForStarted());
        kinit.write(ad_["AD_ALICE_PASSWORD"].toUtf8() + "\n");
        kinit.closeWriteChannel();
        QVERIFY(kinit.waitForFinished(30000));
        QCOMPARE(kinit.exitCode(), 0);
        ADsBindLibrary();
        QVERIFY(ADsAvailable());
        ADsConfigure(options());
    }
    // The library is released before the cache file it may have used is deleted.
    void cleanupTestCase() {
        ADsReleaseLibrary();
        QFile::remove(ticketCache_);
    }
    // Several tests configure their own servers or CA file, so each one starts again from the
    // standard options.
    void init() { ADsConfigure(options()); }

    void kerberosLoginGivesTheDomainContainer() {
        auto container = login("CLINIC");
        QVERIFY(container);
        QString name;
        QCOMPARE(container->get_Name(name), S_OK);
        QCOMPARE(name, QStringLiteral("CLINIC"));
    }

    // Each row gives a domain, the user as typed, a password, the expected status and a fragment
    // that the module's description must contain.
    void typedLogin_data() {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<HRESULT>("status");
        QTest::addColumn<QString>("textPart");
        const QString alicePw = "Al1ce!Passw0rd", pw = "Wr0ng!Passw0rd";
        QTest::newRow("DOMAIN\\user") << "CLINIC"
                                      << "CLINIC\\alice" << alicePw << S_OK << "";
        QTest::newRow("user@domain") << "CLINIC"
                                     << "alice@clinic.test" << alicePw << S_OK << "";
        QTest::newRow("non-ASCII user") << "CLINIC"
                                        << "CLINIC\\åsa"
                                        << "Ås4!Passw0rd" << S_OK << "";
        QTest::newRow("wrong password") << "CLINIC"
                                        << "CLINIC\\mallory"
                                        << "wrong" << E_LOGON_FAILURE << "Preauthentication failed";
        QTest::newRow("locked out") << "CLINIC"
                                    << "dave@clinic.test"
                                    << "D4ve!Passw0rd" << E_ACCOUNT_LOCKED_OUT << "revoked";
        QTest::newRow("disabled") << "CLINIC"
                                  << "CLINIC\\carol"
                                  << "Car0l!Passw0rd" << E_ACCOUNT_DISABLED << "0xc0000072";
        QTest::newRow("expired") << "CLINIC"
                                 << "CLINIC\\erin"
                                 << "Er1n!Passw0rd" << E_ACCOUNT_EXPIRED << "0xc0000193";
        QTest::newRow("must change password")
            << "CLINIC"
            << "frank@clinic.test"
            << "Fr4nk!Passw0rd" << E_PASSWORD_MUST_CHANGE << "0xc0000224";
        // DEAD's address has no listener, so the failure is that no controller answered.
        QTest::newRow("no controller answers")
            << "DEAD"
            << "CLINIC\\alice" << alicePw << E_DS_SERVER_DOWN << "No domain controller";
        // An empty password must be refused before any bind; typedLogin checks that the bind
        // counter did not move.
        QTest::newRow("empty password is no anonymous login") << "CLINIC"
                                                              << "CLINIC\\alice"
                                                              << "" << E_LOGON_FAILURE << "empty";
        // OTHER is configured with CLINIC's controller, which does not answer for OTHER.
        QTest::newRow("domain the server does not serve")
            << "OTHER"
            << "CLINIC\\alice" << alicePw << E_NO_SUCH_DOMAIN << "serves the domain";
        // A domain with no servers entry goes to DNS, and the description names the SRV record
        // that was looked for.
        QTest::newRow("unknown domain")
            << "NOSUCH.TEST"
            << "alice@nosuch.test" << pw << E_NO_SUCH_DOMAIN << "_ldap._tcp.dc._msdcs";
        QTest::newRow("not a domain name") << "no domain"
                                           << "x" << pw << E_NO_SUCH_DOMAIN << "";
    }
    // The snapshot of the statistics lets an empty password be proven bindless. The container must
    // be set exactly when the status is S_OK.
    void typedLogin() {
        QFETCH(QString, domain);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(HRESULT, status);
        QFETCH(QString, textPart);
        const DirectoryStatistics before = ADsStatistics();
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsOpenObject("WinNT://" + domain, user, password,
                                         ADS_SECURE_AUTHENTICATION, container);
        // On failure the message shows the status in hex next to its text.
        QVERIFY2(hr == status,
                 qPrintable(QString::number(quint32(hr), 16) + " " + ADsStatusText(hr)));
        QCOMPARE(bool(container), status == S_OK);
        if (status != S_OK) {
            QVERIFY2(ADsStatusText(hr).contains(textPart), qPrintable(ADsStatusText(hr)));
            // The password never appears in a description.
            QVERIFY(password.isEmpty() || !ADsStatusText(hr).contains(password));
        }
        if (password.isEmpty())
            QCOMPARE(ADsStatistics().binds, before.binds);  // refused before any bind
    }

    void domainFoundThroughDnsServiceRecords_data() {
        QTest::addColumn<QString>("domain");
        QTest::newRow("DNS name") << "clinic.test";
        QTest::newRow("DNS name, upper case, final dot") << "CLINIC.TEST.";
    }
    void domainFoundThroughDnsServiceRecords() {
        QFETCH(QString, domain);
        // The premise: CLINIC.TEST has no servers entry, so the login cannot come from the
        // configuration and must go through DNS.
        QVERIFY(!options().servers.contains("CLINIC.TEST"));
        QVERIFY(login(domain));
        std::shared_ptr<IADsContainer> container;
        // The typed user is a bare name with no domain part.
        QCOMPARE(ADsOpenObject("WinNT://" + domain, "alice", "Al1ce!Passw0rd", 1, container), S_OK);
    }

    // Crosses StartTLS and LDAPS with the fixture's CA or another one, for typed and Kerberos
    // logins. With the wrong CA, every variant must end in E_CERT_UNTRUSTED.
    void tlsVerification_data() {
        QTest::addColumn<QString>("uriKey");
        QTest::addColumn<bool>("rightCa");
        QTest::addColumn<bool>("kerberos");
        QTest::addColumn<HRESULT>("status");
        QTest::newRow("StartTLS, own CA") << "AD_LDAP_URI" << true << false << S_OK;
        QTest::newRow("LDAPS, own CA") << "AD_LDAPS_URI" << true << false << S_OK;
        QTest::newRow("LDAPS, own CA, Kerberos") << "AD_LDAPS_URI" << true << true << S_OK;
        QTest::newRow("StartTLS, wrong CA") << "AD_LDAP_URI" << false << false << E_CERT_UNTRUSTED;
        QTest::newRow("LDAPS, wrong CA") << "AD_LDAPS_URI" << false << false << E_CERT_UNTRUSTED;
        QTest::newRow("LDAPS, wrong CA, Kerberos")
            << "AD_LDAPS_URI" << false << true << E_CERT_UNTRUSTED;
    }
    void tlsVerification() {
        QFETCH(QString, uriKey);
        QFETCH(bool, rightCa);
        QFETCH(bool, kerberos);
        QFETCH(HRESULT, status);
        // options upper-cases "CLINIC" and so replaces CLINIC's server with the URI under test.
        ADsConfigure(
            options("CLINIC", ad_[uriKey], ad_[rightCa ? "AD_CA_CERT" : "AD_OTHER_CA_CERT"]));
        const DirectoryStatistics before = ADsStatistics();
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = kerberos ? ADsGetObject("WinNT://CLINIC", container)
                                    : ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice",
                                                    "Al1ce!Passw0rd", 1, container);
        QVERIFY2(hr == status, qPrintable(ADsStatusText(hr)));
        QCOMPARE(bool(container), status == S_OK);
        if (status != S_OK)  // nothing, least of all the password, went to an unverified server
            QCOMPARE(ADsStatistics().binds, before.binds);
    }

    // Names and full names with non-ASCII letters, apostrophes, commas and quotes must come
    // through as written. The flag checks pair each account with exactly one of disabled or
    // locked.
    void listingMapsTheAccounts() {
        auto container = login("CLINIC");
        QVERIFY(container);
        const QHash<QString, Account> a = list(container, "CLINIC", {"user", "Group"});
        QCOMPARE(a["alice"].className, QStringLiteral("User"));
        QCOMPARE(a["alice"].fullName, QStringLiteral("Alice Andersson"));
        QVERIFY(!a["alice"].disabled && !a["alice"].locked);
        QCOMPARE(a["bob"].fullName, QString());
        QVERIFY(a["carol"].disabled && !a["carol"].locked);
        QVERIFY(a["dave"].locked && !a["dave"].disabled);
        QCOMPARE(a["åsa"].fullName, QStringLiteral("Åsa Öberg"));
        QVERIFY(a.contains("o'neil"));
        QCOMPARE(a["smith"].fullName, QStringLiteral("Smith, John \"Jack\""));
        QVERIFY(!a["erin"].disabled);   // expired is neither disabled nor locked
        QVERIFY(!a.contains("ws01$"));  // computers are not users
        // The Kerberos service account may be listed only as disabled.
        QVERIFY(!a.contains("krbtgt") || a["krbtgt"].disabled);
        // Compared as signed ints, since list reads groupType with toInt, so values with the top
        // bit set appear negative.
        const QList<QPair<QString, int>> groups{
            {"Clinic Users", 2},         {"Clinic Newsletter", 2},
            {"Domain Users", 2},         {"vårdteam", 2},
            {"Clinic Local Admins", 4},  {"Clinic Local List", 4},
            {"Administrators", 4},       {"Clinic Universal", -2147483640},
            {"Clinic Announcements", 8}, {"Enterprise Admins", -2147483640}};
        for (const auto& [name, type] : groups) {
            QCOMPARE(a[name].className, QStringLiteral("Group"));
            QVERIFY2(a[name].groupType == type, qPrintable(name));
        }
    }

    void filterSelectsClasses_data() {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<bool>("users");
        QTest::addColumn<bool>("groups");
        QTest::newRow("user") << QStringList{"user"} << true << false;
        QTest::newRow("Group") << QStringList{"Group"} << false << true;
        // A class the provider does not know selects nothing: neither users nor groups.
        QTest::newRow("unknown class") << QStringList{"printQueue"} << false << false;
    }
    void filterSelectsClasses() {
        QFETCH(QStringList, filter);
        QFETCH(bool, users);
        QFETCH(bool, groups);
        auto container = login("CLINIC");
        QVERIFY(container);
        const QHash<QString, Account> a = list(container, "CLINIC", filter);
        QCOMPARE(a.contains("alice"), users);
        QCOMPARE(a.contains("Clinic Users"), groups);
        // In the unknown-class row the hash is empty, so this loop checks nothing.
        for (const Account& account : a)
            QVERIFY(account.className == (users ? "User" : "Group"));
    }

    // The whole listing of users and groups must be one paged search, with one page per 1000
    // entries rounded up: 2500 entries give (2500 + 999) / 1000 = 3 pages. The entries counter
    // must match the number of objects returned.
    void listingIsOnePagedSearchAndUserBindsCostNothing() {
        auto container = login("CLINIC");
        QVERIFY(container);
        const DirectoryStatistics before = ADsStatistics();
        const QHash<QString, Account> a = list(container, "CLINIC", {"user", "Group"});
        const DirectoryStatistics after = ADsStatistics();
        const int bulk = ad_["AD_BULK_USERS"].toInt();
        // The premise: more than two pages of users, so that paging is really exercised.
        QVERIFY2(bulk >= 2000, "the fixture needs more than two pages of users");
        // The last bulk user's name carries the count padded to five digits, e.g. bulk02000 for
        // 2000.
        QVERIFY(a.contains(QStringLiteral("bulk%1").arg(bulk, 5, 10, QLatin1Char('0'))));
        const qint64 expectedPages = (a.size() + 999) / 1000;
        QCOMPARE(after.pagedSearches - before.pagedSearches, 1);
        QCOMPARE(after.pages - before.pages, expectedPages);
        // One request per page and nothing else, although every user was bound and read.
        QCOMPARE(after.operations - before.operations, expectedPages);
        QCOMPARE(after.entries - before.entries, qint64(a.size()));
    }

    // Stopping at the 1500th user falls on the second page of 1000. Afterwards the same session
    // must still bind an account and list groups.
    void stoppingAListingEndsItsSearch() {
        auto container = login("CLINIC");
        QVERIFY(container);
        AdsCheck(container->put_Filter({"user"}));
        const DirectoryStatistics before = ADsStatistics();
        int seen = 0;
        QVERIFY_THROWS_EXCEPTION(EnumerationStopped,
                                 EnumerateContainer(container, [&](const std::shared_ptr<IADs>&) {
                                     if (++seen == 1500)
                                         throw EnumerationStopped();
                                 }));
        QCOMPARE(seen, 1500);
        QCOMPARE(ADsStatistics().pages - before.pages, 2);  // the third page was never asked for
        // The session goes on working after the abandoned search.
        std::shared_ptr<IADsUser> user;
        QCOMPARE(ADsGetObject("WinNT://CLINIC/alice", user), S_OK);
        QCOMPARE(list(container, "CLINIC", {"Group"}).value("Clinic Users").groupType, 2);
    }

    // Results are collected first, and the real cache is restored before any QCOMPARE, because a
    // failing QCOMPARE returns from the slot and would leave the unusable cache in place for later
    // tests.
    void typedLoginServesUserBindsWithoutTheRunningAccount() {
        // Without any Kerberos ticket the running account cannot bind at all ...
        qputenv("KRB5CCNAME", "FILE:/nonexistent/qmad-no-ticket");
        std::shared_ptr<IADsContainer> container;
        const HRESULT kerberos = ADsGetObject("WinNT://CLINIC", container);
        QVERIFY(Failed(kerberos));
        QVERIFY(!container);
        // ... yet after a login with typed credentials every user bind works, on that session:
        // an account not listed yet (looked up) and all the listed ones.
        const HRESULT typed =
            ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice", "Al1ce!Passw0rd", 1, container);
        std::shared_ptr<IADsUser> carol;
        const HRESULT carolStatus = ADsGetObject("WinNT://CLINIC/carol", carol);
        QHash<QString, Account> a;
        // A failed typed login leaves the container null, so list is skipped rather than called on
        // it.
        if (container)
            a = list(container, "CLINIC", {"user"});
        qputenv("KRB5CCNAME", ("FILE:" + ticketCache_).toLocal8Bit());
        QCOMPARE(typed, S_OK);
        QCOMPARE(carolStatus, S_OK);
        bool disabled = false;
        // The account looked up here, never listed before, must read as disabled through the typed
        // session.
        QCOMPARE(carol->get_AccountDisabled(disabled), S_OK);
        QVERIFY(disabled);
        QVERIFY(a.size() > 2000);
    }

    void kerberosWithoutTicketSaysSo() {
        qputenv("KRB5CCNAME", "FILE:/nonexistent/qmad-no-ticket");
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsGetObject("WinNT://CLINIC", container);
        // Restored before the checks for the same reason as above: a failing check returns at
        // once.
        qputenv("KRB5CCNAME", ("FILE:" + ticketCache_).toLocal8Bit());
        QVERIFY2(hr == E_NO_KERBEROS_CREDENTIALS, qPrintable(ADsStatusText(hr)));
        QVERIFY(!container);
    }

    void unusableCaFileFailsAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("endless device") << "/dev/zero";
        QTest::newRow("directory") << "dir";
        QTest::newRow("link to an endless device") << "link";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("more than 1 MiB") << "big";
    }
    // Each kind of unusable CA file must be rejected before anything is sent, for typed and
    // Kerberos logins alike, within 2 s in total. "missing" keeps a path that was never created.
    // Any kind not handled below, here /dev/zero, is used directly as the path.
    void unusableCaFileFailsAtOnce() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString file = dir.filePath("ca.pem");
        if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == "dir")
            file = dir.path();
        else if (kind == "link")
            QVERIFY(QFile::link("/dev/zero", file));
        else if (kind == "big") {
            QFile big(file);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QFile ca(ad_["AD_CA_CERT"]);
            QVERIFY(ca.open(QIODevice::ReadOnly));
            const QByteArray pem = ca.readAll();
            // Appends the fixture's PEM until the file passes 1 MiB, so its content is valid
            // certificates and only its size is wrong.
            while (big.size() <= 1024 * 1024)
                big.write(pem);
        } else if (kind != "missing")
            file = kind;
        ADsConfigure(options("CLINIC", ad_["AD_LDAPS_URI"], file));
        const DirectoryStatistics before = ADsStatistics();
        QElapsedTimer timer;
        timer.start();
        for (bool kerberos : {false, true}) {
            std::shared_ptr<IADsContainer> container;
            const HRESULT hr = kerberos ? ADsGetObject("WinNT://CLINIC", container)
                                        : ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice",
                                                        "Al1ce!Passw0rd", 1, container);
            QVERIFY2(hr == E_CA_FILE_UNUSABLE, qPrintable(ADsStatusText(hr)));
            QVERIFY(ADsStatusText(hr).contains("CAFile"));
            QVERIFY(!container);
        }
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        // The operations counter is unchanged, so no request reached the server.
        QCOMPARE(ADsStatistics().operations, before.operations);  // nothing was sent
    }

    // The fixture's certificate and service names know the host name only; the DNSServer
    // setting finds the address, the name stays what TLS and Kerberos see.
    void hostNameForTlsAndKerberos_data() {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("kerberos");
        QTest::addColumn<bool>("succeeds");
        // An empty server leaves the domain to the DNS SRV lookup.
        QTest::newRow("SRV, Kerberos") << "clinic.test" << QString() << true << true;
        QTest::newRow("SRV, typed") << "clinic.test" << QString() << false << true;
        QTest::newRow("host name, Kerberos") << "CLINIC"
                                             << "ldap://dc1.clinic.test" << true << true;
        QTest::newRow("host name, LDAPS") << "CLINIC"
                                          << "ldaps://dc1.clinic.test" << false << true;
        // The control: by address neither the certificate nor a service name fits.
        QTest::newRow("address, Kerberos") << "CLINIC"
                                           << "ldap://" + ad_["AD_IP"] << true << false;
        QTest::newRow("address, LDAPS") << "CLINIC"
                                        << "ldaps://" + ad_["AD_IP"] << false << false;
    }
    // The fixture must confirm that its certificate and service names carry host names only;
    // otherwise the address rows would prove nothing. A server given in a row goes in under the
    // upper-cased domain.
    void hostNameForTlsAndKerberos() {
        QFETCH(QString, domain);
        QFETCH(QString, server);
        QFETCH(bool, kerberos);
        QFETCH(bool, succeeds);
        QCOMPARE(ad_["AD_DNS_NAMES_ONLY"], QStringLiteral("1"));
        DirectoryOptions o = options();
        if (!server.isEmpty())
            o.servers.insert(domain.toUpper(), server);
        ADsConfigure(o);
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = kerberos ? ADsGetObject("WinNT://" + domain, container)
                                    : ADsOpenObject("WinNT://" + domain, "CLINIC\\alice",
                                                    "Al1ce!Passw0rd", 1, container);
        // Success must match the row exactly, so the address rows are required to fail.
        QVERIFY2((hr == S_OK) == succeeds, qPrintable(ADsStatusText(hr)));
        if (succeeds)
            QCOMPARE(list(container, domain, {"Group"}).value("Clinic Users").groupType, 2);
    }

    // dc2 (nothing listens) has the higher weight in every SRV record: tried first most of
    // the time, it must not keep the login from dc1.
    void deadControllerWithHigherWeightIsPassedOver() {
        QVERIFY(!ad_["AD_DEAD_DC_IP"].isEmpty());
        // Six rounds, because the dead controller comes first only most of the time. Each login
        // must finish under 5 s, so a login never waits long on it. A typed login follows each
        // Kerberos one.
        for (int i = 0; i < 6; ++i) {
            QElapsedTimer timer;
            timer.start();
            auto container = login("clinic.test");
            QVERIFY(container);
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
            std::shared_ptr<IADsContainer> typed;
            QCOMPARE(ADsOpenObject("WinNT://clinic.test", "alice", "Al1ce!Passw0rd", 1, typed),
                     S_OK);
        }
        // A configured site must not keep the login from succeeding.
        DirectoryOptions o = options();
        o.site = "Default-First-Site-Name";
        ADsConfigure(o);
        QVERIFY(login("clinic.test"));
    }

    // The controller drops connections idle past its limit; the next operation of each kind
    // of login makes a new one and lists the whole domain.
    void idleDisconnectIsSurvived() {
        // Three logins of different kinds are made, each through its own servers entry, and each
        // one's listing is counted. After waiting past the controller's idle limit, the same
        // containers must list the same number of objects and look accounts up again.
        const int idle = ad_["AD_LDAP_IDLE_TIMEOUT"].toInt();
        QVERIFY2(idle > 0 && idle <= 30, "the fixture needs a short idle limit");
        DirectoryOptions o = options();
        o.servers.insert("CLINIC", ad_["AD_LDAPS_URI"]);      // typed over LDAPS
        o.servers.insert("CLINIC.TEST", ad_["AD_LDAP_URI"]);  // typed over StartTLS
        // The trailing-dot name needs its own entry for the Kerberos login to use the configured
        // StartTLS server.
        o.servers.insert("CLINIC.TEST.", ad_["AD_LDAP_URI"]);
        ADsConfigure(o);
        struct Login {
            QString domain;
            std::shared_ptr<IADsContainer> container;
            int count = 0;
        };
        QVector<Login> logins{{"CLINIC", {}, 0}, {"clinic.test", {}, 0}, {"clinic.test.", {}, 0}};
        QCOMPARE(ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice", "Al1ce!Passw0rd", 1,
                               logins[0].container),
                 S_OK);
        QCOMPARE(ADsOpenObject("WinNT://clinic.test", "alice@clinic.test", "Al1ce!Passw0rd", 1,
                               logins[1].container),
                 S_OK);
        QCOMPARE(ADsGetObject("WinNT://clinic.test.", logins[2].container), S_OK);
        for (Login& l : logins)
            l.count = int(list(l.container, l.domain, {"user", "Group"}).size());
        QVERIFY(logins[0].count > 2500);
        const DirectoryStatistics before = ADsStatistics();
        // Sleeps the idle limit plus 2 s, e.g. 17 s for a 15 s limit, so that the controller has
        // dropped every connection.
        QTest::qWait((idle + 2) * 1000);
        for (Login& l : logins) {
            QCOMPARE(int(list(l.container, l.domain, {"user", "Group"}).size()), l.count);
            std::shared_ptr<IADsUser> user;
            // After reconnecting, an unknown name must come back E_ADS_UNKNOWN_OBJECT, not a
            // connection failure.
            QCOMPARE(ADsGetObject("WinNT://" + l.domain + "/nobody-listed-" + l.domain, user),
                     E_ADS_UNKNOWN_OBJECT);
        }
        // Each session made a new connection and bound again (not a silent empty list).
        QVERIFY(ADsStatistics().binds - before.binds >= 3);
        // And twice idle in a row: the review's account questions and account binds (not
        // served from a listing) work too.
        QTest::qWait((idle + 2) * 1000);
        for (Login& l : logins) {
            // The check on facts[1] expects the results in the order of `names`, with the second
            // name's account disabled.
            AccountQuery query;
            query.domain = l.domain;
            query.names = QStringList{"alice", "carol"};
            AccountQueryResult found;
            QCOMPARE(ADsQueryAccounts(query, found), S_OK);
            QCOMPARE(found.facts.size(), 2);
            QCOMPARE(found.facts[1].state, AccountState::Disabled);
        }
        for (Login& l : logins) {
            std::shared_ptr<IADsUser> user;
            QCOMPARE(ADsGetObject("WinNT://" + l.domain + "/frank", user), S_OK);
        }
    }

    // Typed credentials live only as long as their login: after the next login of the domain
    // the earlier login's container cannot bind again once its connection is gone, and says
    // so instead of listing nothing.
    void typedCredentialsEndWithTheNextLogin() {
        // A typed login is followed by a Kerberos login of the same domain. After the idle wait
        // the first container must fail, attempting no bind, while the second one still lists.
        const int idle = ad_["AD_LDAP_IDLE_TIMEOUT"].toInt();
        QVERIFY2(idle > 0 && idle <= 30, "the fixture needs a short idle limit");
        ADsConfigure(options("CLINIC", ad_["AD_LDAPS_URI"]));
        std::shared_ptr<IADsContainer> first;
        QCOMPARE(ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice", "Al1ce!Passw0rd", 1, first),
                 S_OK);
        auto second = login("CLINIC");
        QVERIFY(second);
        QTest::qWait((idle + 2) * 1000);
        const DirectoryStatistics before = ADsStatistics();
        AdsCheck(first->put_Filter({"Group"}));
        HRESULT status = S_OK;
        QString text;
        try {
            // An empty callback: only the error raised by the walk matters.
            EnumerateContainer(first, [](const std::shared_ptr<IADs>&) {});
        } catch (const AdsError& e) {
            status = e.status();
            text = e.text();
        }
        QVERIFY2(status == E_LOGON_FAILURE, qPrintable(text));
        QVERIFY2(text.contains("log in again"), qPrintable(text));
        QCOMPARE(ADsStatistics().binds, before.binds);  // no bind without the password
        QCOMPARE(list(second, "CLINIC", {"Group"}).value("Clinic Users").groupType, 2);
    }

    // A NetBIOS name with no Server.<NAME> entry, on a machine whose DNS search domain is the
    // test domain: this test runs itself again in a private mount namespace whose
    // /etc/resolv.conf names the domain's DNS server (with-names.sh), only for that process.
    void netbiosNameWithoutConfiguration() {
        // The child branch runs in the process started below. Its options leave out both
        // Server.CLINIC and DNSServer, so the NetBIOS name, in either case, must be found through
        // the resolver's search domain.
        if (qEnvironmentVariableIsSet("QMAD_NETBIOS_CHILD")) {
            DirectoryOptions o;  // neither Server.CLINIC nor DNSServer
            o.caFile = ad_["AD_CA_CERT"];
            ADsConfigure(o);
            std::shared_ptr<IADsContainer> container;
            HRESULT hr = ADsGetObject("WinNT://CLINIC", container);
            QVERIFY2(hr == S_OK, qPrintable(ADsStatusText(hr)));
            hr = ADsOpenObject("WinNT://clinic", "alice", "Al1ce!Passw0rd", 1, container);
            QVERIFY2(hr == S_OK, qPrintable(ADsStatusText(hr)));
            // Another name: the controller's LDAP ping names CLINIC, so it is passed over
            // before any bind, and a typed password never reaches it.
            const auto before = ADsStatistics();
            hr = ADsGetObject("WinNT://NOTCLINIC", container);
            QVERIFY2(hr == E_NO_SUCH_DOMAIN, qPrintable(ADsStatusText(hr)));
            hr = ADsOpenObject("WinNT://NOTCLINIC", "alice", "Al1ce!Passw0rd", 1, container);
            QVERIFY2(hr == E_NO_SUCH_DOMAIN, qPrintable(ADsStatusText(hr)));
            // The bind counter is unchanged, so neither NOTCLINIC attempt bound to the controller.
            QCOMPARE(ADsStatistics().binds, before.binds);
            return;
        }
        // The parent branch runs this test binary again, with only this test function, through the
        // fixture's wrapper script and with the marker variable set. It waits up to 120 s and
        // shows the merged output if the child fails.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QMAD_NETBIOS_CHILD", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(ad_["AD_WITH_NAMES"],
                    {QCoreApplication::applicationFilePath(), "netbiosNameWithoutConfiguration"});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
    }

    // Every login makes a new connection and ends the domain's earlier one: no socket stays
    // behind (the libldap handle owns the socket the module connected).
    void loginsLeaveNoSocketsBehind() {
        // Counts this process's open file descriptors from /proc/self/fd.
        const auto openFiles = [] { return QDir("/proc/self/fd").entryList(QDir::Files).size(); };
        ADsConfigure(options("CLINIC", ad_["AD_LDAPS_URI"]));
        QVERIFY(login("CLINIC"));
        // The baseline is taken after one login, so that login's connection is already counted.
        const qsizetype before = openFiles();
        // Each round makes a typed login, a Kerberos login and a refused login to DEAD. With one
        // descriptor of slack, a socket left behind per login would show as at least 8 more.
        for (int i = 0; i < 8; ++i) {
            std::shared_ptr<IADsContainer> typed;
            QCOMPARE(ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice", "Al1ce!Passw0rd", 1, typed),
                     S_OK);
            QVERIFY(login("CLINIC"));
            std::shared_ptr<IADsContainer> refused;
            QVERIFY(Failed(ADsOpenObject("WinNT://DEAD", "CLINIC\\alice", "x", 1, refused)));
        }
        QVERIFY2(openFiles() <= before + 1,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(openFiles())));
    }

    void unknownAccountGivesNoObject() {
        QVERIFY(login("CLINIC"));
        std::shared_ptr<IADsUser> user;
        // A name with no account and a name made of a filter character must both fail and leave no
        // object.
        QVERIFY(Failed(ADsGetObject("WinNT://CLINIC/nobody-at-all", user)));
        QVERIFY(!user);
        // A name with filter characters is a name, not a filter.
        QVERIFY(Failed(ADsGetObject("WinNT://CLINIC/*", user)));
        QVERIFY(!user);
        std::shared_ptr<IADsUser> apostrophe;
        // An apostrophe in the name must find the account, and its full name must read back as
        // written.
        QCOMPARE(ADsGetObject("WinNT://CLINIC/o'neil", apostrophe), S_OK);
        QString fullName;
        QCOMPARE(apostrophe->get_FullName(fullName), S_OK);
        QCOMPARE(fullName, QStringLiteral("Shaq O'Neil"));
    }
};

QTEST_GUILESS_MAIN(TestLdapProvider)
#include "tst_LdapProvider.moc"
