// "Sök" against the test domain controller, driven through the main window: entry texts,
// images and tags, the search text, the rights filter, the service account mark, errors and
// stopping a long search.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include "ADHelper.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "DomainWindow.h"
#include "LbClass.h"
#include "SearchProgress.h"
#include "TestDomain.h"

using Entry = DomainWindow::Entry;
using qmad::directory::SearchProgress;

namespace {

QString nameOf(const QString& entryText) {
    return entryText.left(entryText.indexOf(QStringLiteral(": ")));
}

const Entry* find(const QList<Entry>& entries, const QString& text) {
    for (const Entry& e : entries) {
        if (e.text == text)
            return &e;
    }
    return nullptr;
}

// Runs SQLite statements on the product database beside the program's own connection.
bool runSql(DomainWindow& window, const QString& sql) {
    try {
        window.server().exec(DomainWindow::kDatabase, sql);
        return true;
    } catch (const qmad::db::DbError& e) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(e.text()));
        return false;
    }
}

QStringList sorted(QStringList texts) {
    texts.sort();
    return texts;
}

}  // namespace

class tst_AccountSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void entriesOfTheDomain();
    void userEntries_data();
    void userEntries();
    void groupTypes_data();
    void groupTypes();
    void searchText_data();
    void searchText();
    void serviceAccountIsMarked();
    void rightsFilterReadsTheKeysOnce();
    void rightsFilterFollowsTheProduct();
    void rightsFilterDatabaseError();
    void unbindableUserEndsTheSearch();
    void stopKeepsWhatWasListed_data();
    void stopKeepsWhatWasListed();

private:
    // A window logged into the test domain with the running account.
    std::unique_ptr<DomainWindow> loggedIn();
    QList<Entry> fullListing();

    TestDomain domain_;
    QList<Entry> full_;
};

void tst_AccountSearch::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    QVERIFY(domain_.kinit(QStringLiteral("alice"), domain_.fact("AD_ALICE_PASSWORD")));
    // The answerer of message boxes would take the progress window for one of them.
    SearchProgress::setShowDelay(3600 * 1000);
}

void tst_AccountSearch::cleanup() {
    SearchProgress::setShowDelay(3600 * 1000);
    SearchProgress::setTickInterval(50);
}

std::unique_ptr<DomainWindow> tst_AccountSearch::loggedIn() {
    auto window = std::make_unique<DomainWindow>(domain_.directorySection());
    if (!window->openDatabase())
        return {};
    const QStringList messages = window->login(domain_.netbiosName());
    if (!messages.isEmpty()) {
        qWarning("login failed: %s", qPrintable(messages.join(" | ")));
        return {};
    }
    return window;
}

QList<Entry> tst_AccountSearch::fullListing() {
    if (full_.isEmpty()) {
        auto window = loggedIn();
        if (window && window->search(QString()).isEmpty())
            full_ = window->entries();
    }
    return full_;
}

void tst_AccountSearch::entriesOfTheDomain() {
    auto window = loggedIn();
    QVERIFY(window);
    // Before the first search: the two hints.
    QCOMPARE(
        window->entries(),
        (QList<Entry>{
            {QStringLiteral("Fyll i sökrutan ovan och tryck på \"Sök\""), 0, 0},
            {QStringLiteral("Alla objekt i det anslutna Active Directoryt visas här"), 0, 0}}));
    QCOMPARE(window->search(QString()), QStringList());
    const QList<Entry> entries = window->entries();

    // Every bulk user of the domain: the listing reads all pages of the paged search.
    int bulk = 0;
    QSet<QString> texts;
    for (const Entry& e : entries) {
        QVERIFY2(!texts.contains(e.text), qPrintable("listed twice: " + e.text));
        texts.insert(e.text);
        QVERIFY(e.tag == 1 || e.tag == 2);
        if (e.text.startsWith(QStringLiteral("bulk")))
            ++bulk;
    }
    QCOMPARE(bulk, domain_.fact("AD_BULK_USERS").toInt());
    QVERIFY(bulk > 2000);  // more than two pages
    // Users and groups only: no computer, no hint.
    for (const QString& text : texts) {
        QVERIFY2(!nameOf(text).endsWith(u'$'), qPrintable(text));
        QVERIFY(!text.startsWith(QStringLiteral("Fyll i")));
    }
    // The next search lists the same entries in the same (the directory's) order.
    QCOMPARE(window->search(QStringLiteral(" ")), QStringList());
    QCOMPARE(window->entries(), entries);
}

void tst_AccountSearch::userEntries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("image");
    QTest::newRow("normal") << "alice: Alice Andersson" << 3;
    QTest::newRow("no display name: ends with the colon and a blank") << "bob: " << 3;
    QTest::newRow("disabled") << "carol: Carol Disabled" << 2;
    QTest::newRow("locked out") << "dave: Dave Lockedout" << 2;
    QTest::newRow("expired is neither") << "erin: Erin Expired" << 3;
    QTest::newRow("non-ASCII") << QStringLiteral("åsa: Åsa Öberg") << 3;
    QTest::newRow("apostrophe") << "o'neil: Shaq O'Neil" << 3;
    QTest::newRow("comma and quotes in the display name") << "smith: Smith, John \"Jack\"" << 3;
    QTest::newRow("built-in disabled account") << "Guest: " << 2;
    QTest::newRow("bulk user") << "bulk00001: Bulk User 00001" << 3;
}

void tst_AccountSearch::userEntries() {
    QFETCH(QString, text);
    QFETCH(int, image);
    const QList<Entry> entries = fullListing();
    QVERIFY(!entries.isEmpty());
    const Entry* e = find(entries, text);
    QVERIFY2(e, qPrintable("not listed: " + text));
    QCOMPARE(e->image, image);
    QCOMPARE(e->tag, 1);
}

void tst_AccountSearch::groupTypes_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("global security") << "CLINIC USERS: (Global Grupp)";
    QTest::newRow("global distribution") << "CLINIC NEWSLETTER: (Global Grupp)";
    QTest::newRow("domain-local security") << "CLINIC LOCAL ADMINS: (Local Grupp)";
    QTest::newRow("domain-local distribution") << "CLINIC LOCAL LIST: (Local Grupp)";
    QTest::newRow("built-in local") << "ADMINISTRATORS: (Local Grupp)";
    QTest::newRow("universal security") << QStringLiteral("CLINIC UNIVERSAL: (Okänd)");
    QTest::newRow("universal distribution") << QStringLiteral("CLINIC ANNOUNCEMENTS: (Okänd)");
    QTest::newRow("lower-case non-ASCII name") << QStringLiteral("VÅRDTEAM: (Global Grupp)");
    QTest::newRow("domain's own group") << "DOMAIN USERS: (Global Grupp)";
}

void tst_AccountSearch::groupTypes() {
    QFETCH(QString, text);
    const QList<Entry> entries = fullListing();
    QVERIFY(!entries.isEmpty());
    const Entry* e = find(entries, text);
    QVERIFY2(e, qPrintable("not listed: " + text));
    QCOMPARE(e->image, 1);
    QCOMPARE(e->tag, 2);
}

void tst_AccountSearch::searchText_data() {
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("filterOn");
    QTest::addColumn<QStringList>("listed");     // must be among the entries
    QTest::addColumn<QStringList>("notListed");  // must not
    const QString announcements = QStringLiteral("CLINIC ANNOUNCEMENTS: (Okänd)");
    const QString alice = QStringLiteral("alice: Alice Andersson");
    QTest::newRow("empty") << "" << false << QStringList{alice, announcements} << QStringList{};
    QTest::newRow("one blank") << " " << false << QStringList{alice} << QStringList{};
    QTest::newRow("control character first")
        << "\tzz" << false << QStringList{alice} << QStringList{};
    QTest::newRow("an, any position and case")
        << "an" << true << QStringList{announcements, "PERFORMANCE LOG USERS: (Local Grupp)"}
        << QStringList{alice};  // "Andersson" is the full name, not the name
    QTest::newRow("AN") << "AN" << true << QStringList{announcements} << QStringList{alice};
    QTest::newRow("blank an") << " an" << true << QStringList{announcements}
                              << QStringList{"PERFORMANCE LOG USERS: (Local Grupp)"};
    QTest::newRow("end of a name") << "ICE" << true << QStringList{alice} << QStringList{};
    QTest::newRow("non-ASCII, other case")
        << QStringLiteral("ÅSA") << true << QStringList{QStringLiteral("åsa: Åsa Öberg")}
        << QStringList{alice};
    QTest::newRow("non-ASCII group")
        << QStringLiteral("vÅrd") << true << QStringList{QStringLiteral("VÅRDTEAM: (Global Grupp)")}
        << QStringList{};
    QTest::newRow("apostrophe") << "o'n" << true << QStringList{"o'neil: Shaq O'Neil"}
                                << QStringList{alice};
    QTest::newRow("two blanks") << "  " << true << QStringList{} << QStringList{alice};
    QTest::newRow("no match") << "zzzz" << true << QStringList{} << QStringList{alice};
}

void tst_AccountSearch::searchText() {
    QFETCH(QString, searchText);
    QFETCH(bool, filterOn);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, notListed);
    const QList<Entry> all = fullListing();
    QVERIFY(!all.isEmpty());

    auto window = loggedIn();
    QVERIFY(window);
    QCOMPARE(window->search(searchText), QStringList());
    const QList<Entry> entries = window->entries();

    // Exactly the entries of the whole listing whose name holds the text, in the same order.
    QList<Entry> expected;
    for (const Entry& e : all) {
        if (!filterOn || nameOf(e.text).toLower().contains(searchText.toLower()))
            expected.append(e);
    }
    QCOMPARE(entries, expected);
    const QStringList texts = window->entryTexts();
    for (const QString& text : listed)
        QVERIFY2(texts.contains(text), qPrintable("missing: " + text));
    for (const QString& text : notListed)
        QVERIFY2(!texts.contains(text), qPrintable("listed: " + text));
}

void tst_AccountSearch::serviceAccountIsMarked() {
    auto window = std::make_unique<DomainWindow>(domain_.directorySection());
    // Two stored accounts; carol's stored text in other letter case (compared case ignored).
    const QString nobody = storedName(QStringLiteral("nobody"));
    const QString carol = storedName(QStringLiteral("carol")).toUpper();
    QVERIFY(carol != storedName(QStringLiteral("carol")));
    window->storeServiceAccounts({nobody, carol});
    QVERIFY(window->openDatabase());
    QCOMPARE(window->login(domain_.netbiosName()), QStringList());
    TfrmQMADUserMain& w = window->w();
    QCOMPARE(w.QACTIVEDIRUSER->recordCount(), 2);
    QCOMPARE(w.QACTIVEDIRUSER->fieldByName("QMUSERNAME").asString(), nobody);

    QCOMPARE(window->search(QString()), QStringList());
    const QList<Entry> entries = window->entries();
    // Disabled and the service account: the service account's image wins.
    QCOMPARE(find(entries, "carol: Carol Disabled")->image, 4);
    QCOMPARE(find(entries, "alice: Alice Andersson")->image, 3);
    QCOMPARE(find(entries, "dave: Dave Lockedout")->image, 2);
    int marked = 0;
    for (const Entry& e : entries)
        marked += e.image == 4;
    QCOMPARE(marked, 1);
    // The found row is the current row: the service account editor edits it.
    QCOMPARE(w.QACTIVEDIRUSER->fieldByName("QMUSERNAME").asString(), carol);
}

void tst_AccountSearch::rightsFilterReadsTheKeysOnce() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    const QString nb = domain_.netbiosName();
    for (const QString& key : {nb + "\\alice", nb + "\\o'neil", nb.toLower() + "\\bob",
                               nb + QStringLiteral("\\VÅRDTEAM"), nb + "\\CLINIC USERS",
                               nb + "\\nobody", QStringLiteral("OTHER\\carol")}) {
        QVERIFY(runSql(*window, QStringLiteral("INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, "
                                               "QMUSERTYPE, QMWRITEACCESS, QMSIGNRIGHTS) "
                                               "VALUES ('%1', 'Ordinary', 'F', 'F')")
                                    .arg(QString(key).replace("'", "''"))));
    }
    QStringList statements;
    connect(w.DBGetUserADO, &qmad::db::DbConnection::willExecute, this,
            [&statements](const QString& text) { statements << text; });

    QCOMPARE(window->search(QString(), true), QStringList());
    // Groups are looked up under their names as the directory gives them ("vårdteam",
    // "Clinic Users") and match the upper-case keys read from their entries.
    QCOMPARE(sorted(window->entryTexts()),
             sorted({"alice: Alice Andersson", "bob: ", "o'neil: Shaq O'Neil",
                     QStringLiteral("VÅRDTEAM: (Global Grupp)"), "CLINIC USERS: (Global Grupp)"}));
    // One read of the table for thousands of objects, then the rights query stands on the
    // last key looked up.
    QStringList tableReads = statements.filter(QStringLiteral("QUILLMORADACCESS"));
    QCOMPARE(tableReads.size(), 2);
    QVERIFY(!tableReads[0].contains(QStringLiteral("WHERE")));
    QVERIFY(tableReads[1].contains(QStringLiteral("WHERE ADUSERORGROUPNAME =")));
    QVERIFY(w.QQUILLMORADACCESS->param("grpnamn").toString().startsWith(nb + "\\"));

    // A narrowed search: the query ends on that account's row.
    statements.clear();
    QCOMPARE(window->search(QStringLiteral("bob"), true), QStringList());
    QCOMPARE(window->entryTexts(), QStringList{"bob: "});
    QCOMPARE(w.QQUILLMORADACCESS->param("grpnamn").toString(), nb + "\\bob");
    QVERIFY(w.QQUILLMORADACCESS->isActive());
    QCOMPARE(w.QQUILLMORADACCESS->recordCount(), 1);
    QCOMPARE(statements.filter(QStringLiteral("QUILLMORADACCESS")).size(), 2);

    // Without the check box nothing is read from the table.
    statements.clear();
    QCOMPARE(window->search(QStringLiteral("bob"), false), QStringList());
    QCOMPARE(window->entryTexts(), QStringList{"bob: "});
    QCOMPARE(statements.filter(QStringLiteral("ADACCESS")), QStringList());
}

void tst_AccountSearch::rightsFilterFollowsTheProduct() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    QVERIFY(runSql(
        *window,
        "INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, QMSIGNRIGHTS) "
        "VALUES ('CLINIC\\alice', 'Ordinary', 'F', 'F')"));
    QVERIFY(runSql(*window,
                   "INSERT INTO QUILLMORTS32ADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
                   "QMWRITEACCESS, QMSIGNRIGHTS) "
                   "VALUES ('CLINIC\\erin', 'Ordinary', 'F', 'F')"));
    QCOMPARE(window->search(QString(), true), QStringList());
    QCOMPARE(window->entryTexts(), QStringList{"alice: Alice Andersson"});
    QTest::keyClick(w.ComboBox3, 'T');  // Tessel32
    QCOMPARE(w.ComboBox3->currentIndex(), 1);
    QCOMPARE(window->search(QString(), true), QStringList());
    QCOMPARE(window->entryTexts(), QStringList{"erin: Erin Expired"});
}

void tst_AccountSearch::rightsFilterDatabaseError() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    QVERIFY(runSql(*window, "DROP TABLE QUILLMORSTENADACCESS"));
    // Choosing the product whose table is gone fails on its own (general error).
    window->answering([&] { QTest::keyClick(w.ComboBox3, 'S'); });
    QCOMPARE(w.ComboBox3->currentIndex(), 4);

    QStringList statements;
    connect(w.DBGetUserADO, &qmad::db::DbConnection::willExecute, this,
            [&statements](const QString& text) { statements << text; });
    const QStringList messages = window->search(QStringLiteral("clinic l"), true);
    // One message: the list is incomplete, why, and the database's own text. The search ends
    // there: nothing is listed as if it had rights.
    QCOMPARE(messages.size(), 1);
    const QString prefix = QStringLiteral(
        "Listan är ofullständig: 0 konton listades innan sökningen avbröts.\n\n"
        "Det gick inte att hämta information om användaren i databasen!\n\n");
    QVERIFY2(shown(messages[0]).startsWith(prefix), qPrintable(messages[0]));
    QVERIFY2(messages[0].contains(QStringLiteral("QUILLMORSTENADACCESS")), qPrintable(messages[0]));
    QCOMPARE(window->entryTexts(), QStringList());
    // The table was tried once, not once per object.
    QCOMPARE(statements.filter(QStringLiteral("QUILLMORSTENADACCESS")).size(), 1);
    QVERIFY(!w.QQUILLMORADACCESS->isActive());
}

void tst_AccountSearch::unbindableUserEndsTheSearch() {
    const QList<Entry> all = fullListing();
    QVERIFY(!all.isEmpty());
    auto window = loggedIn();
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    // The domain field edited after the login: users are bound under the typed domain.
    w.Edit3->clear();
    QTest::keyClicks(w.Edit3, QStringLiteral("NOSUCHDOMAIN"));
    QList<qmad::testsupport::SeenDialog> seen;
    w.Edit4->clear();
    seen = window->answering([&] { QTest::mouseClick(w.btnSearchAD, Qt::LeftButton); });
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text,
             QStringLiteral("Assertion failure (ActiveDirectoryUser\\Uqmadusermain, line 901)"));
    QCOMPARE(seen[0].icon, QMessageBox::Critical);
    // What was listed before the first user stays: the groups enumerated before it.
    QList<Entry> before;
    for (const Entry& e : all) {
        if (e.tag == 1)
            break;
        before.append(e);
    }
    QCOMPARE(window->entries(), before);
    // Groups need no binding of their own.
    QCOMPARE(window->search(QStringLiteral("CLINIC US")), QStringList());
    QCOMPARE(window->entryTexts(), QStringList{"CLINIC USERS: (Global Grupp)"});
}

void tst_AccountSearch::stopKeepsWhatWasListed_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Stoppa") << false;
    QTest::newRow("Esc") << true;
}

void tst_AccountSearch::stopKeepsWhatWasListed() {
    QFETCH(bool, escape);
    const QList<Entry> all = fullListing();
    QVERIFY(!all.isEmpty());
    auto window = loggedIn();
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    SearchProgress::setShowDelay(0);
    SearchProgress::setTickInterval(0);

    QString progressText;
    int rowsWhileRunning = -1;
    QMetaObject::Connection stopper;
    qmad::testsupport::ModalAnswerer answer;
    answer.act([&](QWidget* dialog) {
        progressText = dialog->findChild<QLabel*>(QStringLiteral("CountLabel"))->text();
        // Stopped as soon as the first entries have reached the tree.
        stopper =
            connect(w.trUser->model(), &QAbstractItemModel::rowsInserted, dialog, [&, dialog] {
                QObject::disconnect(stopper);
                rowsWhileRunning = w.trUser->model()->rowCount();
                if (escape)
                    QTest::keyClick(dialog, Qt::Key_Escape);
                else
                    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("StopButton")),
                                      Qt::LeftButton);
            });
    });
    QTest::mouseClick(w.btnSearchAD, Qt::LeftButton);
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen()[0].objectName, QStringLiteral("SearchProgress"));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9\\x{a0} ]+ objekt listade \\([0-9\\x{a0} ]+ "
                                               "genomgångna\\)$"))
                 .match(progressText)
                 .hasMatch(),
             qPrintable(progressText));

    // Stopped early; what was listed stays, in order, and the window is usable again.
    const QList<Entry> kept = window->entries();
    QVERIFY(!kept.isEmpty());
    QVERIFY2(kept.size() < all.size(), qPrintable(QString::number(kept.size())));
    QVERIFY(rowsWhileRunning > 0);
    QVERIFY(kept.size() >= rowsWhileRunning);
    QCOMPARE(kept, all.mid(0, kept.size()));
    QVERIFY(w.btnSearchAD->isEnabled());
    QVERIFY(!w.findChild<QDialog*>(QStringLiteral("SearchProgress")));
}

QTEST_MAIN(tst_AccountSearch)
#include "tst_AccountSearch.moc"
