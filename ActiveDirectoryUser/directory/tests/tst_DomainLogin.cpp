// "Logga in" against the test domain controller, driven through the main window.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "ADHelper.h"
#include "CoverPanel.h"
#include "DomainWindow.h"
#include "FakeDirectoryPeers.h"
#include "IniFile.h"
#include "SearchProgress.h"
#include "TestDomain.h"

namespace {
// Accounts this program adds to the test domain (and removes), so that a run never depends
// on what earlier runs did to the shared ones: lock-out is real and lasts 30 minutes.
const QString kMustChangeUser = QStringLiteral("pwchange");
const QString kLockedUser = QStringLiteral("pwlocked");
const QString kWrongPasswordUser = QStringLiteral("pwwrong");
const QString kStaleUser = QStringLiteral("pwstale");
const QString kOwnPassword = QStringLiteral("Pwch4nge!Passw0rd");
}  // namespace

class tst_DomainLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void login_data();
    void login();
    void failedLoginAfterSearchKeepsEntries();
    void passwordIsNotStored();
    void passwordChangedElsewhereNeverLocksTheAccount_data();
    void passwordChangedElsewhereNeverLocksTheAccount();
    void controllerOutsideTheDomainGetsNoPassword();
    void labelsNameTheirFields();
    void credentialFieldsFollowTheChoice();

private:
    TestDomain domain_;
    QString wrongPasswordUser_;
};

void tst_DomainLogin::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    // The answerer of message boxes would take the progress window for one of them.
    qmad::directory::SearchProgress::setShowDelay(3600 * 1000);
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    // The running account: a Kerberos ticket of alice in this program's own cache.
    QVERIFY(domain_.kinit(QStringLiteral("alice"), domain_.fact("AD_ALICE_PASSWORD")));
    wrongPasswordUser_ = kWrongPasswordUser;
    for (const QString& user : {kMustChangeUser, kLockedUser, kWrongPasswordUser}) {
        domain_.sambaTool({QStringLiteral("user"), QStringLiteral("delete"), user}, true);
        QStringList create{QStringLiteral("user"), QStringLiteral("create"), user, kOwnPassword};
        if (user == kMustChangeUser)
            create << QStringLiteral("--must-change-at-next-login");
        QVERIFY(domain_.sambaTool(create));
    }
    // Locked out as the domain's policy does it: three bad passwords, through the directory
    // layer set up as the window sets it up.
    QTemporaryDir settings;
    QFile ini(settings.filePath(QStringLiteral("journal.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(domain_.directorySection().toUtf8());
    ini.close();
    qmad::adsi::ADsConfigure(qmad::adsi::ReadDirectoryOptions(ini.fileName()));
    const QString path = QStringLiteral("WinNT://") + domain_.netbiosName();
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<qmad::adsi::IADsContainer> container;
        const qmad::adsi::HRESULT status = qmad::adsi::ADsOpenObject(
            path, domain_.netbiosName() + "\\" + kLockedUser, QStringLiteral("not the password"),
            qmad::adsi::ADS_SECURE_AUTHENTICATION, container);
        if (status == qmad::adsi::E_ACCOUNT_LOCKED_OUT)
            break;
        QCOMPARE(status, qmad::adsi::E_LOGON_FAILURE);
    }
}

void tst_DomainLogin::cleanupTestCase() {
    for (const QString& user : {kMustChangeUser, kLockedUser, kWrongPasswordUser})
        domain_.sambaTool({QStringLiteral("user"), QStringLiteral("delete"), user});
}

void tst_DomainLogin::login_data() {
    QTest::addColumn<QString>("ini");  // the "Directory" section the program starts with
    QTest::addColumn<QString>("domainText");
    QTest::addColumn<QString>("user");  // empty: the running account
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("cause");  // empty: the login succeeds; "*": any cause

    const QString nb = domain_.netbiosName();
    const QString ini = domain_.directorySection();
    const QString alicePassword = domain_.fact("AD_ALICE_PASSWORD");
    const QString wrongPassword = QStringLiteral("not the password");
    // The same domain reached over LDAPS, trusting a CA that signed nothing there.
    const QString otherCa =
        QStringLiteral("[Directory]\nServer.%1=%2\nCAFile=%3\nDNSServer=%4\n")
            .arg(nb, domain_.fact("AD_LDAPS_URI"), domain_.fact("AD_OTHER_CA_CERT"), domain_.ip());
    // A controller address where nothing listens.
    const QString deadController =
        QStringLiteral("[Directory]\nServer.%1=ldap://127.0.0.22\nCAFile=%2\nDNSServer=%3\n")
            .arg(nb, domain_.fact("AD_CA_CERT"), domain_.ip());
    const QString noSuchDomain =
        QStringLiteral("Domänen hittades inte: ingen domänkontrollant kunde lokaliseras.");

    QTest::newRow("running account, NetBIOS name") << ini << nb << QString() << QString() << "";
    QTest::newRow("running account, DNS name")
        << ini << domain_.dnsName() << QString() << QString() << "";
    QTest::newRow("other, DOMAIN\\user") << ini << nb << nb + "\\alice" << alicePassword << "";
    QTest::newRow("other, user@domain")
        << ini << nb << "alice@" + domain_.dnsName() << alicePassword << "";
    QTest::newRow("other, non-ASCII name")
        << ini << nb << nb + QStringLiteral("\\åsa") << domain_.fact("AD_ASA_PASSWORD") << "";
    QTest::newRow("other, wrong password") << ini << nb << nb + "\\" + wrongPasswordUser_
                                           << wrongPassword << "Fel användarnamn eller lösenord.";
    QTest::newRow("other, disabled account")
        << ini << nb << nb + "\\carol" << QStringLiteral("Car0l!Passw0rd")
        << QStringLiteral("Kontot är inaktiverat.");
    QTest::newRow("other, locked-out account")
        << ini << nb << nb + "\\" + kLockedUser << kOwnPassword
        << QStringLiteral("Kontot är låst och kan inte logga in just nu.");
    QTest::newRow("other, expired account")
        << ini << nb << nb + "\\erin" << QStringLiteral("Er1n!Passw0rd")
        << QStringLiteral("Kontot har upphört att gälla.");
    QTest::newRow("other, password must be changed")
        << ini << nb << nb + "\\" + kMustChangeUser << kOwnPassword
        << QStringLiteral("Lösenordet måste bytas innan kontot kan användas.");
    QTest::newRow("other, certificate of another CA")
        << otherCa << nb << nb + "\\alice" << alicePassword
        << QStringLiteral("Domänkontrollantens certifikat är inte betrott.");
    const QString caFileText =
        QStringLiteral("Inställningen CAFile i journal.ini pekar inte på en läsbar certifikatfil.");
    for (const QString& caFile :
         {QStringLiteral("/dev/zero"), QStringLiteral("/"), QStringLiteral("/no/such/ca.pem")}) {
        const QString badCa = QStringLiteral("[Directory]\nServer.%1=%2\nCAFile=%3\nDNSServer=%4\n")
                                  .arg(nb, domain_.fact("AD_LDAPS_URI"), caFile, domain_.ip());
        QTest::addRow("other, CAFile %s", qPrintable(caFile))
            << badCa << nb << nb + "\\alice" << alicePassword << caFileText;
    }
    QTest::newRow("running account, no Kerberos ticket")
        << ini << nb << QString() << QStringLiteral("<no ticket>")
        << QStringLiteral(
               "Det aktuella kontot har ingen Kerberos-biljett för domänen. Välj "
               "\"Annat\" och ange användarnamn och lösenord.");
    QTest::newRow("running account, no controller answers")
        << deadController << nb << QString() << QString()
        << QStringLiteral("Ingen domänkontrollant svarade.");
    QTest::newRow("other, no controller answers")
        << deadController << nb << nb + "\\alice" << alicePassword
        << QStringLiteral("Ingen domänkontrollant svarade.");
    // Which step of the directory module's search for the name fails first depends on the
    // machine's name resolution; the message must still name a cause.
    QTest::newRow("running account, unknown domain")
        << ini << QStringLiteral("NOSUCHDOMAIN") << QString() << QString() << "*";
    QTest::newRow("other, unknown domain")
        << ini << QStringLiteral("NOSUCHDOMAIN") << nb + "\\alice" << alicePassword << noSuchDomain;
}

void tst_DomainLogin::login() {
    QFETCH(QString, ini);
    QFETCH(QString, domainText);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, cause);

    // The running account without a ticket: an empty credential cache for this row only.
    const QByteArray cache = qgetenv("KRB5CCNAME");
    const auto restoreCache = qScopeGuard([&] { qputenv("KRB5CCNAME", cache); });
    if (password == QLatin1String("<no ticket>")) {
        password.clear();
        qputenv("KRB5CCNAME", "FILE:/nonexistent/qmad-no-ticket");
    }

    DomainWindow window(ini + "[Domain]\nLast=BEFORE\n");
    QVERIFY(window.openDatabase());
    TfrmQMADUserMain& w = window.w();
    QCOMPARE(w.Edit3->text(), QStringLiteral("BEFORE"));
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(!w.btnSearchAD->isEnabled());

    const QStringList messages = window.login(domainText, user, password);
    if (cause.isEmpty()) {
        QCOMPARE(messages, QStringList());
        QVERIFY(w.btnSearchAD->isEnabled());
        QVERIFY(!w.Panel4->isCovering());
        QVERIFY(w.DomainContainer != nullptr);
        QCOMPARE(window.iniValue("Domain", "Last"), domainText);
        // The search of a fresh login lists the domain's accounts.
        QCOMPARE(window.search(QStringLiteral("alice")), QStringList());
        QCOMPARE(window.entryTexts(), QStringList{QStringLiteral("alice: Alice Andersson")});
    } else {
        // The fixed sentence, an empty line, the cause; never the password.
        QCOMPARE(messages.size(), 1);
        const QString sentence = domainText + QStringLiteral(" är ingen giltig NT-domän!\n\n");
        if (cause == QLatin1String("*")) {
            QVERIFY2(shown(messages[0]).startsWith(sentence) &&
                         messages[0].size() > sentence.size() + 10,
                     qPrintable(messages[0]));
        } else {
            QCOMPARE(shown(messages[0]), sentence + cause);
        }
        if (!password.isEmpty())
            QVERIFY(!messages[0].contains(password));
        QVERIFY(!w.btnSearchAD->isEnabled());
        QVERIFY(w.Panel4->isCovering());  // the cover keeps its state
        QVERIFY(w.DomainContainer == nullptr);
        QCOMPARE(window.iniValue("Domain", "Last"), QStringLiteral("BEFORE"));
    }
    QCOMPARE(w.Edit3->text(), domainText);
}

void tst_DomainLogin::failedLoginAfterSearchKeepsEntries() {
    DomainWindow window(domain_.directorySection());
    QVERIFY(window.openDatabase());
    TfrmQMADUserMain& w = window.w();
    QCOMPARE(window.login(domain_.netbiosName()), QStringList());
    QCOMPARE(window.search(QStringLiteral("CLINIC U")), QStringList());
    const QStringList listed = window.entryTexts();
    QStringList sorted = listed;  // in the directory's order, which the test does not fix
    sorted.sort();
    QCOMPARE(sorted, (QStringList{QStringLiteral("CLINIC UNIVERSAL: (Okänd)"),
                                  QStringLiteral("CLINIC USERS: (Global Grupp)")}));

    const QStringList refused = window.login(QStringLiteral("NOSUCHDOMAIN"));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(
        shown(refused[0]).startsWith(QStringLiteral("NOSUCHDOMAIN är ingen giltig NT-domän!\n\n")),
        qPrintable(refused[0]));
    QCOMPARE(window.entryTexts(), listed);
    QVERIFY(!w.btnSearchAD->isEnabled());
    QVERIFY(!w.Panel4->isCovering());
    QCOMPARE(window.iniValue("Domain", "Last"), domain_.netbiosName());

    // A new good login enables "Sök" again and still leaves the entries alone.
    QCOMPARE(window.login(domain_.netbiosName()), QStringList());
    QVERIFY(w.btnSearchAD->isEnabled());
    QCOMPARE(window.entryTexts(), listed);
}

void tst_DomainLogin::passwordIsNotStored() {
    DomainWindow window(domain_.directorySection());
    QVERIFY(window.openDatabase());
    const QString password = domain_.fact("AD_ALICE_PASSWORD");
    QCOMPARE(window.login(domain_.netbiosName(), domain_.netbiosName() + "\\alice", password),
             QStringList());
    QFile ini(window.programFolder() + "/journal.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray stored = ini.readAll();
    QVERIFY(!stored.contains(password.toUtf8()));
    QVERIFY(!stored.contains("alice"));
    // It stays in the password field only, masked.
    QCOMPARE(window.w().Edit2->text(), password);
    QCOMPARE(window.w().Edit2->echoMode(), QLineEdit::Password);
}

void tst_DomainLogin::passwordChangedElsewhereNeverLocksTheAccount_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("kerberos");
    QTest::newRow("Kerberos: the login's ticket serves the re-binds")
        << domain_.directorySection() << true;
    // The domain's own name as the controller: its certificate names it, no Kerberos service
    // does, so the typed password goes in a simple bind inside TLS and is kept for re-binds.
    QTest::newRow("simple bind where Kerberos cannot be used")
        << QStringLiteral("[Directory]\nServer.%1=ldaps://%2\nCAFile=%3\nDNSServer=%4\n")
               .arg(domain_.netbiosName(), domain_.dnsName(), domain_.fact("AD_CA_CERT"),
                    domain_.ip())
        << false;
}

// The password is changed elsewhere while the program is logged in; the controller drops the
// idle connection; the administrator presses "Sök" three times. With the domain's lockout
// threshold of three, every re-bind with the old password would lock the account.
void tst_DomainLogin::passwordChangedElsewhereNeverLocksTheAccount() {
    QFETCH(QString, ini);
    QFETCH(bool, kerberos);
    const int idle = domain_.fact("AD_LDAP_IDLE_TIMEOUT").toInt();
    QVERIFY2(idle > 0 && idle <= 30, "the fixture needs a short idle limit");
    const QString nb = domain_.netbiosName();
    domain_.sambaTool({QStringLiteral("user"), QStringLiteral("delete"), kStaleUser}, true);
    QVERIFY(domain_.sambaTool(
        {QStringLiteral("user"), QStringLiteral("create"), kStaleUser, kOwnPassword}));
    const auto removeUser = qScopeGuard([&] {
        domain_.sambaTool({QStringLiteral("user"), QStringLiteral("delete"), kStaleUser});
    });
    DomainWindow window(ini);
    QVERIFY(window.openDatabase());
    TfrmQMADUserMain& w = window.w();
    QCOMPARE(window.login(nb, nb + "\\" + kStaleUser, kOwnPassword), QStringList());
    QCOMPARE(window.search(kStaleUser), QStringList());
    QCOMPARE(window.entryTexts(), QStringList{kStaleUser + QStringLiteral(": ")});

    // Changed twice: the domain still takes the previous password for a while.
    const QString newPassword = QStringLiteral("N3w!") + kOwnPassword;
    for (const QString& password : {QStringLiteral("Betw33n!") + kOwnPassword, newPassword})
        QVERIFY(domain_.sambaTool({QStringLiteral("user"), QStringLiteral("setpassword"),
                                   kStaleUser, QStringLiteral("--newpassword=") + password}));
    QTest::qWait((idle + 2) * 1000);
    QStringList messages;
    for (int click = 0; click < 3; ++click)
        messages += window.search(kStaleUser);

    const QString shownAccount =
        domain_.sambaToolOutput({QStringLiteral("user"), QStringLiteral("show"), kStaleUser,
                                 QStringLiteral("--attributes=badPwdCount,lockoutTime")});
    const auto attribute = [&](const QString& name) {
        const auto match = QRegularExpression(QStringLiteral("^%1: (\\d+)$").arg(name),
                                              QRegularExpression::MultilineOption)
                               .match(shownAccount);
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    };
    QVERIFY2(attribute(QStringLiteral("lockoutTime")) == 0, qPrintable(shownAccount));
    if (kerberos) {
        // The ticket is still good: no password was tried at all.
        QCOMPARE(messages, QStringList());
        QVERIFY2(attribute(QStringLiteral("badPwdCount")) == 0, qPrintable(shownAccount));
    } else {
        // One refused re-bind, then the login is dropped and the administrator asked for a
        // new one; the listed entries stay.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(shown(messages[0]).contains(QStringLiteral("Logga in i domänen igen")),
                 qPrintable(messages[0]));
        QVERIFY2(shown(messages[0]).contains(QStringLiteral("Fel användarnamn eller lösenord.")),
                 qPrintable(messages[0]));
        QVERIFY(!w.btnSearchAD->isEnabled());
        QVERIFY(w.DomainContainer == nullptr);
        QVERIFY2(attribute(QStringLiteral("badPwdCount")) <= 1, qPrintable(shownAccount));
    }
    // The account was not locked out: it logs in with its new password.
    QCOMPARE(window.login(nb, nb + "\\" + kStaleUser, newPassword), QStringList());
    QCOMPARE(window.search(kStaleUser), QStringList());
}

// DNS (here a hostile one) names a controller outside the domain, holding a certificate for
// that name from a CA the client trusts: the login is refused before any bind and says why.
void tst_DomainLogin::controllerOutsideTheDomainGetsNoPassword() {
    const QString server = QStringLiteral("dc.attacker.example");
    const HostileNetwork network(
        QHash<QString, QString>{{"AD_IP", domain_.ip()},
                                {"AD_DNS_DOMAIN", domain_.dnsName()},
                                {"AD_CA_CERT", domain_.fact("AD_CA_CERT")},
                                {"AD_DC_FQDN", domain_.fact("AD_DC_FQDN")}},
        server);
    QVERIFY2(network.error().isEmpty(), qPrintable(network.error()));
    DomainWindow window(QStringLiteral("[Directory]\nCAFile=%1\nDNSServer=%2\n")
                            .arg(network.trustedCaFile(), network.dnsServer()));
    QVERIFY(window.openDatabase());
    const QString password = domain_.fact("AD_ALICE_PASSWORD");
    const QStringList messages = window.login(domain_.dnsName(), QStringLiteral("alice"), password);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(shown(messages[0]),
             domain_.dnsName() + QStringLiteral(" är ingen giltig NT-domän!\n\n") +
                 QStringLiteral("Servern som namngavs för domänen ligger utanför domänens "
                                "DNS-namn och står inte i inställningen Server i journal.ini: "
                                "lösenordet skickades inte."));
    QVERIFY(network.peers().connections() >= 1);
    QCOMPARE(network.peers().binds(), QStringList());
    QVERIFY(!network.peers().clientBytes().contains(password.toUtf8()));
    QVERIFY(!window.w().btnSearchAD->isEnabled());
}

void tst_DomainLogin::labelsNameTheirFields() {
    DomainWindow window;
    TfrmQMADUserMain& w = window.start();
    QCOMPARE(w.Label11->buddy(), w.Edit3);
    QCOMPARE(w.Label9->buddy(), w.Edit1);
    QCOMPARE(w.Label10->buddy(), w.Edit2);
    QCOMPARE(w.Label4->buddy(), w.Edit4);
    QCOMPARE(w.Label11->text(), QStringLiteral("NT-domän:"));
    QCOMPARE(w.BitBtn6->text(), QStringLiteral("Logga in"));
    QCOMPARE(w.btnSearchAD->text(), QStringLiteral("Sök"));
}

void tst_DomainLogin::credentialFieldsFollowTheChoice() {
    DomainWindow window;
    QVERIFY(window.openDatabase());
    TfrmQMADUserMain& w = window.w();
    QVERIFY(w.RadioButton1->isChecked());
    QVERIFY(!w.Edit1->isEnabled() && !w.Edit2->isEnabled());
    QTest::mouseClick(w.RadioButton2, Qt::LeftButton);
    QVERIFY(w.Edit1->isEnabled() && w.Edit2->isEnabled() && w.Label9->isEnabled() &&
            w.Label10->isEnabled());
    QTest::keyClicks(w.Edit1, QStringLiteral("someone"));
    QTest::mouseClick(w.RadioButton1, Qt::LeftButton);
    QVERIFY(!w.Edit1->isEnabled() && !w.Edit2->isEnabled());
    QCOMPARE(w.Edit1->text(), QStringLiteral("someone"));
}

QTEST_MAIN(tst_DomainLogin)
#include "tst_DomainLogin.moc"
