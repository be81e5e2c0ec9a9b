// The domain stage on this machine's own accounts (domain = host name), read from fixture
// passwd/group/shadow files, driven through the main window.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "ADHelper.h"
#include "CoverPanel.h"
#include "DbQuery.h"
#include "DomainWindow.h"
#include "SearchProgress.h"

using Entry = DomainWindow::Entry;

namespace {

// crypt(3) SHA-512 hash of "S3cret!pw".
const char* kHash =
    "$6$Qm4dSalt$nNjKq3ctaL4s.MowwJ2qMfpGk5.wvShcdsJYDvCW9wZqNsWe4WouQxOq84OejSxQ7H3a."
    "m2K67F3SXMmTqIiP.";

// The local stage treats the machine's own host name as the domain, so every login here uses it.
QString host() {
    return QSysInfo::machineHostName();
}

}  // namespace

// init() builds a fresh DomainWindow for each test function and data row, and cleanup() destroys
// it. The passwd, group and shadow fixtures are written once in initTestCase() and shared by every
// test through files_.
class tst_LocalDomain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void login_data();
    void login();
    void entriesInTheDatabaseOrder();
    void searchText_data();
    void searchText();
    void failedServiceAccountOkIsNotWrittenByTheNextSearch();

private:
    // QVERIFY inside this helper returns only from the helper, so a failed open is recorded but
    // the caller keeps running.
    void write(const QString& name, const QByteArray& text);
    bool openAndConfigure();

    QTemporaryDir files_;
    // Held by pointer so that init() and cleanup() can create and destroy one window per test run.
    std::unique_ptr<DomainWindow> window_;
};

void tst_LocalDomain::write(const QString& name, const QByteArray& text) {
    QFile f(files_.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void tst_LocalDomain::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    // The progress window appears only after an hour, so it never shows during these searches.
    qmad::directory::SearchProgress::setShowDelay(3600 * 1000);
    // Anna's comment field holds extra comma-separated parts, and the listing expects only "Anna
    // Berg", so the full name is its first part. Bo's field is empty, which gives "bo: ".
    write("passwd",
          "root:x:0:0:root:/root:/bin/bash\n"
          "anna:x:1001:1001:Anna Berg,Rum 12,,:/home/anna:/bin/bash\n"
          "JOHAN:x:1002:1002:Johan Ek:/home/johan:/bin/bash\n"
          "bo:x:1003:1003::/home/bo:/bin/sh\n"
          "l\xc3\xa5st:x:1004:1004:L\xc3\xa5st Konto:/home/last:/bin/sh\n"
          "gammal:x:1005:1005:Gammal Konto:/home/gammal:/bin/sh\n"
          "svc:x:1006:1006:Tj\xc3\xa4nstekonto:/home/svc:/bin/sh\n");
    // The group root has the same name as the user root; the two are listed separately, the group
    // as "ROOT".
    write("group",
          "root:x:0:\n"
          "Personal:x:2000:anna,JOHAN\n"
          "v\xc3\xa5rd:x:2001:anna\n");
    const QByteArray hash(kHash);
    // Every account except root shares the one hash. "låst" has "!" before its hash, and "gammal"
    // has 1 in its account-expiry field, a day long past; both get 2 instead of 3 in the expected
    // entries.
    write("shadow",
          "root:*:19000:0:99999:7:::\n"
          "anna:" +
              hash +
              ":19000:0:99999:7:::\n"
              "JOHAN:" +
              hash +
              ":19000:0:99999:7:::\n"
              "bo:" +
              hash +
              ":19000:0:99999:7:::\n"
              "l\xc3\xa5st:!" +
              hash +
              ":19000:0:99999:7:::\n"
              "gammal:" +
              hash +
              ":19000:0:99999:7::1:\n"
              "svc:" +
              hash + ":19000:0:99999:7:::\n");
}

void tst_LocalDomain::init() {
    window_ = std::make_unique<DomainWindow>();
    // svc is stored as the service account before the database opens; the expected entries give it
    // 4 where the other usable users have 3.
    window_->storeServiceAccounts({storedName(QStringLiteral("svc"))});
    QVERIFY(openAndConfigure());
}

void tst_LocalDomain::cleanup() {
    window_.reset();
}

bool tst_LocalDomain::openAndConfigure() {
    // Returns false instead of failing here, so init() reports the failure through its own
    // QVERIFY.
    if (!window_->openDatabase())
        return false;
    // The account files stand in for the system's account database.
    UseLocalAccountFiles(files_.path());
    return true;
}

void tst_LocalDomain::login_data() {
    QTest::addColumn<QString>("domainText");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("cause");  // empty: the login succeeds
    QTest::newRow("running account") << host() << QString() << QString() << "";
    // The host name is matched without regard to case, so the upper-cased name also logs in.
    QTest::newRow("host name in other case") << host().toUpper() << QString() << QString() << "";
    QTest::newRow("other credentials") << host() << "anna"
                                       << "S3cret!pw"
                                       << "";
    QTest::newRow("wrong password") << host() << "anna"
                                    << "wrong"
                                    << "Fel användarnamn eller lösenord.";
    // "låst" is given the right password, but the "!" before its hash makes the login fail as
    // locked, not as a wrong password.
    QTest::newRow("locked account")
        << host() << QStringLiteral("låst") << "S3cret!pw"
        << QStringLiteral("Kontot är låst och kan inte logga in just nu.");
}

void tst_LocalDomain::login() {
    QFETCH(QString, domainText);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, cause);
    TfrmQMADUserMain& w = window_->w();
    const QStringList messages = window_->login(domainText, user, password);
    if (cause.isEmpty()) {
        QCOMPARE(messages, QStringList());
        QVERIFY(w.btnSearchAD->isEnabled());
        QVERIFY(!w.Panel4->isCovering());
        QCOMPARE(window_->iniValue("Domain", "Last"), domainText);
    } else {
        // A refused login gives exactly one message: the fixed sentence, an empty line, then the
        // cause.
        QCOMPARE(messages, QStringList{domainText +
                                       QStringLiteral(" är ingen giltig NT-domän!\n\n") + cause});
        QVERIFY(!w.btnSearchAD->isEnabled());
        QVERIFY(w.Panel4->isCovering());
        // A refused login must not record the domain as the last one used; the expected value is
        // what a window that never logged in reports.
        QCOMPARE(window_->iniValue("Domain", "Last"), QStringLiteral("<missing>"));
    }
}

void tst_LocalDomain::entriesInTheDatabaseOrder() {
    QCOMPARE(window_->login(host()), QStringList());
    // An empty search text leaves the name filter off, so every user and group is listed.
    QCOMPARE(window_->search(QString()), QStringList());
    // The account database's order (users, then groups), nothing sorted.
    const QList<Entry> expected{
        {"root: root", 3, 1},
        {"anna: Anna Berg", 3, 1},
        {"JOHAN: Johan Ek", 3, 1},
        {"bo: ", 3, 1},
        {QStringLiteral("låst: Låst Konto"), 2, 1},
        {"gammal: Gammal Konto", 2, 1},
        {QStringLiteral("svc: Tjänstekonto"), 4, 1},
        {"ROOT: (Local Grupp)", 1, 2},
        {"PERSONAL: (Local Grupp)", 1, 2},
        {QStringLiteral("VÅRD: (Local Grupp)"), 1, 2},
    };
    // Users come in passwd order, then groups in group order, with nothing sorted. Group names are
    // upper-cased and shown as "Local Grupp".
    QCOMPARE(window_->entries(), expected);
}

void tst_LocalDomain::searchText_data() {
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << ""
                           << QStringList{
                                  "root",   "anna", "JOHAN", "bo",       QStringLiteral("låst"),
                                  "gammal", "svc",  "ROOT",  "PERSONAL", QStringLiteral("VÅRD")};
    QTest::newRow("one blank")
        << " " << QStringList{"root",   "anna", "JOHAN", "bo",       QStringLiteral("låst"),
                              "gammal", "svc",  "ROOT",  "PERSONAL", QStringLiteral("VÅRD")};
    // Matching ignores case, so "JOHAN" passes, while "bo" has no "an".
    QTest::newRow("an: Anna and JOHAN, not Bo") << "an" << QStringList{"anna", "JOHAN"};
    // No name contains a blank, so " an" lists nothing.
    QTest::newRow("blank an: only a blank followed by an") << " an" << QStringList{};
    // "O" matches o in either case: root, JOHAN, bo, and the groups ROOT and PERSONAL.
    QTest::newRow("o") << "O" << QStringList{"root", "JOHAN", "bo", "ROOT", "PERSONAL"};
    // "Å" finds "å" in "låst" and "Å" in "VÅRD".
    QTest::newRow("non-ASCII") << QStringLiteral("Å")
                               << QStringList{QStringLiteral("låst"), QStringLiteral("VÅRD")};
}

void tst_LocalDomain::searchText() {
    QFETCH(QString, searchText);
    QFETCH(QStringList, names);
    QCOMPARE(window_->login(host()), QStringList());
    QCOMPARE(window_->search(searchText), QStringList());
    QStringList listed;
    for (const QString& text : window_->entryTexts())
        listed << text.left(text.indexOf(QStringLiteral(": ")));
    QCOMPARE(listed, names);
}

void tst_LocalDomain::failedServiceAccountOkIsNotWrittenByTheNextSearch() {
    QCOMPARE(window_->login(host()), QStringList());
    QCOMPARE(window_->search(QString()), QStringList());
    TfrmQMADUserMain& w = window_->w();
    const auto storedRows = [&] {
        return window_->server().rows(DomainWindow::kDatabase,
                                      "SELECT QMUSERNAME, QMPASSWORD FROM ACTIVEDIRUSER");
    };
    const QList<QVariantList> before = storedRows();
    // At the start only the row stored for svc exists.
    QCOMPARE(before.size(), 1);

    // Anna is chosen as the service account, but the database refuses the row: its table is
    // away for a moment.
    QTreeView* tree = w.trUser;
    // Row 1 is anna, the second entry in the database order listed above.
    const QModelIndex anna = tree->model()->index(1, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(anna).center());
    QVERIFY(w.BitBtn8->isEnabled());
    // With the table renamed, saving the chosen account fails. Renaming it back afterwards lets
    // any later write succeed, where storedRows() would show it.
    window_->server().exec(DomainWindow::kDatabase, "ALTER TABLE ACTIVEDIRUSER RENAME TO AWAY");
    qmad::testsupport::ModalAnswerer editor;
    QStringList messages;
    // The editor opens modally from the BitBtn8 click, so it is filled from this callback while it
    // is open. Inside, a second answerer presses OK on the message box that the failed save shows,
    // and collects that box's text.
    editor.act([&](QWidget* dialog) {
        auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("edQMPassword"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("BitBtn5"));
        QVERIFY(password && ok);
        password->setText(QStringLiteral("Anna!pw1"));
        qmad::testsupport::ModalAnswerer message;
        message.pressOk();
        QTest::mouseClick(ok, Qt::LeftButton);
        for (const auto& seen : message.seen())
            messages << seen.text;
    });
    QTest::mouseClick(w.BitBtn8, Qt::LeftButton);
    // Waits until the callback has run and the editor has closed.
    QVERIFY(editor.waitUntilAnswered());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("Det gick inte att spara")),
             qPrintable(messages[0]));
    window_->server().exec(DomainWindow::kDatabase, "ALTER TABLE AWAY RENAME TO ACTIVEDIRUSER");

    // An unrelated search moves the service account query's current row: nothing is written.
    QCOMPARE(window_->search(QString()), QStringList());
    QCOMPARE(storedRows(), before);
    // Nothing pending means the refused edit was dropped instead of being kept for a later write.
    QVERIFY(!w.QACTIVEDIRUSER->isPending());
}

QTEST_MAIN(tst_LocalDomain)
#include "tst_LocalDomain.moc"
