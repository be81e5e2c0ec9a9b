// "Logga in" against the test domain controller, driven through the main window.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ADHelper.h"
#include "CoverPanel.h"
#include "DomainWindow.h"
#include "IniFile.h"
#include "SearchProgress.h"
#include "TestDomain.h"

class tst_DomainLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void failedLoginAfterSearchKeepsEntries();
    void passwordIsNotStored();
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
    // Three bad passwords lock an account: this program takes the second of the accounts
    // kept for that.
    wrongPasswordUser_ = domain_.fact("AD_WRONGPW_USERS").split(u',').value(1);
    QVERIFY(!wrongPasswordUser_.isEmpty());
}

void tst_DomainLogin::login_data() {
    QTest::addColumn<QString>("domainText");
    QTest::addColumn<QString>("user");  // empty: the running account
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("succeeds");

    const QString nb = domain_.netbiosName();
    const QString alicePassword = domain_.fact("AD_ALICE_PASSWORD");
    QTest::newRow("running account, NetBIOS name") << nb << QString() << QString() << true;
    QTest::newRow("running account, DNS name")
        << domain_.dnsName() << QString() << QString() << true;
    QTest::newRow("other, DOMAIN\\user") << nb << nb + "\\alice" << alicePassword << true;
    QTest::newRow("other, user@domain")
        << nb << "alice@" + domain_.dnsName() << alicePassword << true;
    QTest::newRow("other, non-ASCII name")
        << nb << nb + QStringLiteral("\\åsa") << domain_.fact("AD_ASA_PASSWORD") << true;
    QTest::newRow("other, wrong password")
        << nb << nb + "\\" + wrongPasswordUser_ << QStringLiteral("not the password") << false;
    QTest::newRow("other, disabled account")
        << nb << nb + "\\carol" << QStringLiteral("Car0l!Passw0rd") << false;
    QTest::newRow("running account, unknown domain")
        << QStringLiteral("NOSUCHDOMAIN") << QString() << QString() << false;
    QTest::newRow("other, unknown domain")
        << QStringLiteral("NOSUCHDOMAIN") << nb + "\\alice" << alicePassword << false;
}

void tst_DomainLogin::login() {
    QFETCH(QString, domainText);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, succeeds);

    DomainWindow window(domain_.directorySection() + "[Domain]\nLast=BEFORE\n");
    QVERIFY(window.openDatabase());
    TfrmQMADUserMain& w = window.w();
    QCOMPARE(w.Edit3->text(), QStringLiteral("BEFORE"));
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(!w.btnSearchAD->isEnabled());

    const QStringList messages = window.login(domainText, user, password);
    if (succeeds) {
        QCOMPARE(messages, QStringList());
        QVERIFY(w.btnSearchAD->isEnabled());
        QVERIFY(!w.Panel4->isCovering());
        QVERIFY(w.DomainContainer != nullptr);
        QCOMPARE(window.iniValue("Domain", "Last"), domainText);
        // The search of a fresh login lists the domain's accounts.
        QCOMPARE(window.search(QStringLiteral("alice")), QStringList());
        QCOMPARE(window.entryTexts(), QStringList{QStringLiteral("alice: Alice Andersson")});
    } else {
        QCOMPARE(messages, QStringList{domainText + QStringLiteral(" är ingen giltig NT-domän!")});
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

    QCOMPARE(window.login(QStringLiteral("NOSUCHDOMAIN")),
             QStringList{QStringLiteral("NOSUCHDOMAIN är ingen giltig NT-domän!")});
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
