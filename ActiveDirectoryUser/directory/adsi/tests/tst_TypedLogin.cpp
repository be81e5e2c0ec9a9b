// Logins with typed credentials against the test domain (the test_ad fixture): the password
// goes to the domain's KDC only, the login is a Kerberos login with a ticket cache in memory,
// and where Kerberos cannot be used a simple bind reaches only a controller of the domain,
// also when a hostile DNS server names another one.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "ADHelper.h"
#include "ConnectionFacts.h"
#include "FakeDirectoryPeers.h"

using namespace qmad::adsi;

class TestTypedLogin : public QObject {
    Q_OBJECT
    QHash<QString, QString> ad_;

    DirectoryOptions options() {
        DirectoryOptions o;
        o.servers.insert("CLINIC", ad_["AD_LDAP_URI"]);
        o.caFile = ad_["AD_CA_CERT"];
        o.dnsServer = ad_["AD_IP"];  // the domain's DNS; never the machine's name server
        o.timeoutSeconds = 20;
        return o;
    }

    bool sambaTool(const QStringList& arguments, QString* output = nullptr) {
        QProcess tool;
        tool.start("samba-tool", arguments + QStringList{"-s", ad_["AD_SMB_CONF"]});
        const bool ok = tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit &&
                        tool.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(tool.readAllStandardOutput());
        return ok;
    }

    static QStringList groupNames(const std::shared_ptr<IADsContainer>& container) {
        QStringList names;
        AdsCheck(container->put_Filter({"Group"}));
        EnumerateContainer(container, [&](const std::shared_ptr<IADs>& object) {
            QString name;
            AdsCheck(object->get_Name(name));
            names << name;
        });
        return names;
    }

private slots:
    void initTestCase() {
        ad_ = readConnectionFacts();
        QVERIFY2(!ad_.isEmpty(), "no test domain: run with the test_ad fixture");
        // No krb5.conf and no ticket of the running account: a typed login needs neither.
        qunsetenv("KRB5_CONFIG");
        ADsBindLibrary();
        QVERIFY(ADsAvailable());
    }
    void cleanupTestCase() { ADsReleaseLibrary(); }
    void init() { ADsConfigure(options()); }

    // A DNS server that names the controllers as an attacker wants, and a relay with a
    // certificate of its own name from a CA this test trusts (as anyone can buy one for a
    // name of theirs) that passes everything on to the real controller. A typed password
    // reaches no server outside the domain; while Kerberos works, no LDAP server at all.
    void typedPasswordStaysInTheDomain_data() {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<HRESULT>("status");
        QTest::addColumn<QString>("bind");  // what the relay saw; empty: no bind at all
        QTest::newRow("outside the domain: refused before the bind")
            << "dc.attacker.example" << E_SERVER_OUTSIDE_DOMAIN << "";
        QTest::newRow("the domain's controller: Kerberos")
            << "dc1.clinic.test" << S_OK << "sasl:GSSAPI";
        QTest::newRow("inside the domain without a Kerberos service name: simple bind")
            << "clinic.test" << S_OK << "simple";
    }
    void typedPasswordStaysInTheDomain() {
        QFETCH(QString, serverName);
        QFETCH(HRESULT, status);
        QFETCH(QString, bind);
        const HostileNetwork network(ad_, serverName);
        QVERIFY2(network.error().isEmpty(), qPrintable(network.error()));
        const FakeDirectoryPeers& peers = network.peers();
        DirectoryOptions o;
        o.caFile = network.trustedCaFile();
        o.dnsServer = network.dnsServer();
        o.timeoutSeconds = 20;
        ADsConfigure(o);
        const QString password = ad_["AD_ALICE_PASSWORD"];
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsOpenObject("WinNT://clinic.test", "alice", password, 1, container);
        QVERIFY2(hr == status, qPrintable(ADsStatusText(hr)));
        QCOMPARE(bool(container), status == S_OK);
        QVERIFY2(peers.connections() >= 1, "the relay was never asked");
        const QStringList binds = peers.binds();
        if (bind.isEmpty()) {
            QVERIFY2(binds.isEmpty(), qPrintable(binds.join(' ')));
            QVERIFY(ADsStatusText(hr).contains(serverName));
            QVERIFY(ADsStatusText(hr).contains("not sent"));
        } else {
            // Only that kind of bind (a Kerberos bind takes several requests).
            QVERIFY(!binds.isEmpty());
            for (const QString& seen : binds)
                QVERIFY2(seen == bind, qPrintable(binds.join(' ')));
        }
        // The password itself went only where a simple bind had to be made.
        QCOMPARE(peers.clientBytes().contains(password.toUtf8()), bind == "simple");
        if (container)
            QVERIFY(groupNames(container).contains("Clinic Users"));
    }

    // A typed login is a Kerberos login with the user's own ticket: it needs no krb5.conf
    // (none is set for this program) and no ticket cache of the running account (the default
    // cache named here stays empty), and leaves no cache file behind.
    void typedKerberosLoginLeavesNoTicketCacheOnDisk() {
        QTemporaryDir dir;
        qputenv("KRB5CCNAME", ("FILE:" + dir.filePath("cache")).toLocal8Bit());
        const auto tmpCaches = [] { return QDir("/tmp").entryList({"krb5cc*"}, QDir::Files); };
        const QStringList before = tmpCaches();
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice",
                                         ad_["AD_ALICE_PASSWORD"], 1, container);
        int groups = 0;
        std::shared_ptr<IADsUser> carol;
        if (container) {
            groups = int(groupNames(container).size());
            ADsGetObject("WinNT://CLINIC/carol", carol);
        }
        // The next login of the domain ends this one and its ticket cache.
        std::shared_ptr<IADsContainer> next;
        ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice", "", 1, next);
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(hr == S_OK, qPrintable(ADsStatusText(hr)));
        QVERIFY(groups > 10);
        QVERIFY(carol);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
        QCOMPARE(tmpCaches(), before);
    }

    // The password is changed elsewhere (twice: the domain takes the previous one for a
    // while), the controller drops the idle connection of a login that had to bind simply:
    // the one re-bind that the domain refuses drops the stored login, and later operations
    // send nothing and say to log in again. Three of them would otherwise lock the account.
    void refusedRebindIsNeverRepeated() {
        const int idle = ad_["AD_LDAP_IDLE_TIMEOUT"].toInt();
        QVERIFY2(idle > 0 && idle <= 30, "the fixture needs a short idle limit");
        const QString user = "pwrebind", password = "Pwr3bind!Passw0rd";
        sambaTool({"user", "delete", user});
        QVERIFY(sambaTool({"user", "create", user, password}));
        const auto removeUser = qScopeGuard([&] { sambaTool({"user", "delete", user}); });
        DirectoryOptions o = options();
        o.servers.insert("CLINIC", "ldaps://" + ad_["AD_DNS_DOMAIN"]);  // no Kerberos name
        ADsConfigure(o);
        std::shared_ptr<IADsContainer> container;
        QCOMPARE(ADsOpenObject("WinNT://CLINIC", "CLINIC\\" + user, password, 1, container), S_OK);
        QVERIFY(groupNames(container).contains("Clinic Users"));
        for (const QString& next : {"Betw33n!" + password, "N3w!" + password})
            QVERIFY(sambaTool({"user", "setpassword", user, "--newpassword=" + next}));
        QTest::qWait((idle + 2) * 1000);
        QList<HRESULT> statuses;
        QList<qint64> binds;
        QString lastText;
        for (int click = 0; click < 3; ++click) {
            const DirectoryStatistics before = ADsStatistics();
            try {
                groupNames(container);
                statuses << S_OK;
            } catch (const AdsError& e) {
                statuses << e.status();
                lastText = e.text();
            }
            binds << ADsStatistics().binds - before.binds;
        }
        QCOMPARE(statuses, (QList<HRESULT>{E_LOGON_FAILURE, E_LOGON_FAILURE, E_LOGON_FAILURE}));
        QCOMPARE(binds, (QList<qint64>{1, 0, 0}));
        QVERIFY2(lastText.contains("log in again"), qPrintable(lastText));
        QString shown;
        QVERIFY(sambaTool({"user", "show", user, "--attributes=badPwdCount"}, &shown));
        const auto count = QRegularExpression("badPwdCount: (\\d+)").match(shown);
        QVERIFY2(!count.hasMatch() || count.captured(1).toInt() <= 1, qPrintable(shown));
    }

    // A login keeps the accounts its listing fetched, so binding one of them again asks the
    // server nothing; the next login of the domain starts afresh and sees an account as it is
    // now (here: disabled elsewhere in between).
    void accountChangedElsewhereIsSeenAfterTheNextLogin() {
        const QString user = "cachecheck", password = "C4che!Passw0rd";
        sambaTool({"user", "delete", user});
        QVERIFY(sambaTool({"user", "create", user, password}));
        const auto removeUser = qScopeGuard([&] { sambaTool({"user", "delete", user}); });
        bool disabled = true;
        listAndBind(user, disabled);
        QVERIFY(!disabled);
        QVERIFY(sambaTool({"user", "disable", user}));
        listAndBind(user, disabled);
        QVERIFY(disabled);
    }

private:
    // Logs in, lists the domain's users and binds `user` as the program does after a listing.
    void listAndBind(const QString& user, bool& disabled) {
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice",
                                         ad_["AD_ALICE_PASSWORD"], 1, container);
        QVERIFY2(hr == S_OK, qPrintable(ADsStatusText(hr)));
        AdsCheck(container->put_Filter({"user"}));
        bool listed = false;
        EnumerateContainer(container, [&](const std::shared_ptr<IADs>& object) {
            QString name;
            AdsCheck(object->get_Name(name));
            listed = listed || name == user;
        });
        QVERIFY(listed);
        const DirectoryStatistics before = ADsStatistics();
        std::shared_ptr<IADsUser> account;
        QCOMPARE(ADsGetObject("WinNT://CLINIC/" + user, account), S_OK);
        QCOMPARE(ADsStatistics().searches, before.searches);
        AdsCheck(account->get_AccountDisabled(disabled));
    }
};

QTEST_GUILESS_MAIN(TestTypedLogin)
#include "tst_TypedLogin.moc"
