// The directory test window against the test domain: the user list through the main
// window's bound domain, and a chosen user's display name and groups through the directory
// query provider with the typed credentials. Also the way there from the main window:
// "Add/Edit AD-user...", "Testa användaren...".
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include "ADHelper.h"
#include "DomainContainer.h"
#include "DomainWindow.h"
#include "ModalAnswerer.h"
#include "SearchProgress.h"
#include "TestDomain.h"
#include "Uactivediruser.h"
#include "Utestaduser.h"

using qmad::testsupport::ModalAnswerer;

namespace {

// Collects every item text in list order, so a whole listing can be compared, including its order
// after a second listing.
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Reads ListBox1's lines top to bottom. The first line is the display name and the rest are
// groups, as the retrieval tests expect.
QStringList linesOf(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Works on a copy with carriage returns turned into newlines. That lets a message be checked for
// its "\n\n" head and searched line-independently, and seen.text itself is left unchanged.
QString shownText(const qmad::testsupport::SeenDialog& seen) {
    return QString(seen.text).replace('\r', '\n');
}

}  // namespace

// All test functions share one logged-in DomainWindow made in initTestCase. Each test builds its
// own TfrmTestAdUser on the main window, so dialogs from one test never carry into the next.
class tst_TestAdUser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void listsEveryUserAndNothingElse();
    void nameFilter_data();
    void nameFilter();
    void listingWithoutALoggedInDomainShowsAMessage();
    void retrievesDisplayNameAndGroups_data();
    void retrievesDisplayNameAndGroups();
    void noUserChosenGivesOneEmptyLine();
    void wrongPasswordShowsTheMessageAndKeepsTheList();
    void openedFromTheEditorWithItsNameAndPassword();

private:
    // Types into the window's fields as the editor would fill them.
    void fill(TfrmTestAdUser& t, const QString& user, const QString& password);
    // Queues one OK press for each expected message before the click, because the modal runs
    // inside the click. Returns every dialog seen meanwhile. Extra dialogs only give a warning, so
    // callers check the returned count themselves.
    QList<qmad::testsupport::SeenDialog> press(QPushButton* button, int messages = 0);
    // Picks the combo entry whose text starts with name plus ":". For example, "bulk00001" matches
    // "bulk00001: Bulk User 00001" but not "bulk000010: ...".
    void choose(TfrmTestAdUser& t, const QString& name);
    // The groups a user is a direct member of, as "sAMAccountName: name" (the directory's
    // own answer, read as the administrator).
    QStringList expectedGroups(const QString& user);

    // Supplies the domain's names and facts such as passwords. Its validity is checked before
    // anything else in initTestCase.
    TestDomain domain_;
    // Created in initTestCase and reset in cleanupTestCase, so the window and its login end when
    // the suite ends rather than when the test object is destroyed.
    std::unique_ptr<DomainWindow> window_;
    QString alicePassword_;
};

// The order matters: the directory library must be bound and available, and the progress delay
// raised, before any search runs. If the login returns any message, the suite stops here, because
// every test relies on the bound domain.
void tst_TestAdUser::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    // The answerers of message boxes would take the search's progress window for one.
    qmad::directory::SearchProgress::setShowDelay(3600 * 1000);
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    alicePassword_ = domain_.fact("AD_ALICE_PASSWORD");
    // The window gets the directory section of the test domain's configuration, then must open its
    // database before it can log in.
    window_ = std::make_unique<DomainWindow>(domain_.directorySection());
    QVERIFY(window_->openDatabase());
    // An empty message list means the login succeeded. Otherwise the messages are joined with " |
    // " into the failure text.
    const QStringList messages =
        window_->login(domain_.netbiosName(), "alice", domain_.fact("AD_ALICE_PASSWORD"));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" | ")));
}

void tst_TestAdUser::cleanupTestCase() {
    window_.reset();
}

// Edit1 takes whatever the main window's Edit3 currently holds, Edit3 takes the user name and
// Edit4 the password, mirroring the fields the editor hands over.
void tst_TestAdUser::fill(TfrmTestAdUser& t, const QString& user, const QString& password) {
    t.Edit1->setText(window_->w().Edit3->text());
    t.Edit3->setText(user);
    t.Edit4->setText(password);
}

// The answerer is created before the click so that it is already watching when the button's modal
// dialog opens inside mouseClick.
QList<qmad::testsupport::SeenDialog> tst_TestAdUser::press(QPushButton* button, int messages) {
    ModalAnswerer answer;
    for (int i = 0; i < messages; ++i)
        answer.pressOk();
    QTest::mouseClick(button, Qt::LeftButton);
    if (answer.unexpected() > 0)
        qWarning("unexpected dialog");
    return answer.seen();
}

void tst_TestAdUser::choose(TfrmTestAdUser& t, const QString& name) {
    // The ":" after the name keeps one user's name from matching a longer name that starts with
    // it.
    const int index = t.ComboBox1->findText(name + ":", Qt::MatchStartsWith);
    QVERIFY2(index >= 0, qPrintable("not listed: " + name));
    // Chosen by keyboard as a user would: the box takes no typed text, so step to it.
    t.ComboBox1->setFocus();
    // Steps with Down and Up keys until the index matches. The final comparison confirms the keys
    // really moved the selection.
    while (t.ComboBox1->currentIndex() < index)
        QTest::keyClick(t.ComboBox1, Qt::Key_Down);
    while (t.ComboBox1->currentIndex() > index)
        QTest::keyClick(t.ComboBox1, Qt::Key_Up);
    QCOMPARE(t.ComboBox1->currentIndex(), index);
}

// Lines after the display name are sorted before comparison, so each list here is in sorted order.
// Any user not named, such as bulk00001, has no groups and gets an empty list.
QStringList tst_TestAdUser::expectedGroups(const QString& user) {
    // The fixture's memberships (tests/test-ad/accounts.py), sorted.
    const QString users = "Clinic Users: Clinic Users";
    const QString vardteam = QString::fromUtf8("vårdteam: vårdteam");
    if (user == "alice" || user == QString::fromUtf8("åsa"))
        return {"Clinic Newsletter: Clinic Newsletter", users, vardteam};
    if (user == "bob")
        return {"Clinic Announcements: Clinic Announcements", users};
    if (user == "o'neil" || user == "smith")
        return {users};
    return {};
}

// With no name filter the listing must hold only users: no computers (names ending in "$") and no
// groups. Each name is lower-case and appears once, and the first entry is selected. bob shows an
// empty display name after ": ".
void tst_TestAdUser::listsEveryUserAndNothingElse() {
    TfrmTestAdUser t(&window_->w());
    t.show();
    fill(t, "alice", alicePassword_);
    QCOMPARE(t.ComboBox1->count(), 0);
    QCOMPARE(press(t.Button2).size(), 0);
    const QStringList items = itemsOf(t.ComboBox1);
    QVERIFY(items.contains("alice: Alice Andersson"));
    QVERIFY(items.contains("bob: "));
    QVERIFY(items.contains("o'neil: Shaq O'Neil"));
    QVERIFY(items.contains(QString::fromUtf8("åsa: Åsa Öberg")));
    QVERIFY(items.contains("smith: Smith, John \"Jack\""));
    QVERIFY(items.contains("bulk00001: Bulk User 00001"));
    for (const QString& item : items) {
        QVERIFY2(!item.startsWith("ws01$"), "a computer was listed");
        QVERIFY2(!item.startsWith("clinic users"), "a group was listed");
        const QString name = item.section(": ", 0, 0);
        QCOMPARE(name, name.toLower());
    }
    // A set built from the items has the same size as the list only if no entry is repeated.
    QCOMPARE(QSet<QString>(items.begin(), items.end()).size(), items.size());
    QCOMPARE(t.ComboBox1->currentIndex(), 0);
    // A second listing starts afresh.
    press(t.Button2);
    // Comparing the whole list, order included, shows the second listing replaced the box's
    // contents rather than appending to them.
    QCOMPARE(itemsOf(t.ComboBox1), items);
}

void tst_TestAdUser::nameFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");  // empty: every user
    QTest::newRow("part of one name") << "LIC" << QStringList{"alice: Alice Andersson"};
    QTest::newRow("quote") << "O'N" << QStringList{"o'neil: Shaq O'Neil"};
    QTest::newRow("non-ASCII in another case")
        << QString::fromUtf8("ÅS") << QStringList{QString::fromUtf8("åsa: Åsa Öberg")};
    QTest::newRow("several") << "K0000"
                             << QStringList{
                                    "bulk00001: Bulk User 00001", "bulk00002: Bulk User 00002",
                                    "bulk00003: Bulk User 00003", "bulk00004: Bulk User 00004",
                                    "bulk00005: Bulk User 00005", "bulk00006: Bulk User 00006",
                                    "bulk00007: Bulk User 00007", "bulk00008: Bulk User 00008",
                                    "bulk00009: Bulk User 00009"};
    QTest::newRow("nobody") << "zz-nobody" << QStringList{};
    // The list {"*"} is a marker, not an item: it means a single blank filter must list every
    // user.
    QTest::newRow("one blank lists all") << " " << QStringList{"*"};
}

// The filter is typed key by key into Edit2. The "*" row only checks that more than 2500 users
// came back; the other rows compare the sorted listing exactly.
void tst_TestAdUser::nameFilter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    TfrmTestAdUser t(&window_->w());
    t.show();
    fill(t, "alice", alicePassword_);
    QTest::keyClicks(t.Edit2, filter);
    press(t.Button2);
    QStringList items = itemsOf(t.ComboBox1);
    if (expected == QStringList{"*"}) {
        QVERIFY(items.size() > 2500);
        return;
    }
    items.sort();
    QCOMPARE(items, expected);
    // With no match, nothing is selected (-1); otherwise the first entry is selected.
    QCOMPARE(t.ComboBox1->currentIndex(), expected.isEmpty() ? -1 : 0);
}

// The bound container is put back before any check, so a failed comparison cannot leave the shared
// main window unbound for the tests that follow.
void tst_TestAdUser::listingWithoutALoggedInDomainShowsAMessage() {
    // As after a failed later login: the main window holds no bound domain.
    TfrmQMADUserMain& w = window_->w();
    const auto bound = qmad::directory::DomainContainerOf(w);
    qmad::directory::SetDomainContainer(w, nullptr);
    TfrmTestAdUser t(&w);
    t.show();
    // An existing entry must survive, showing the failed listing left the box untouched.
    t.ComboBox1->addItem("kept: entry");
    const auto seen = press(t.Button2, 1);
    qmad::directory::SetDomainContainer(w, bound);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text, QString::fromUtf8(qmad::account::kNoDomainContainer));
    QCOMPARE(itemsOf(t.ComboBox1), QStringList{"kept: entry"});
}

// Each row covers a case in how the name is written: an empty display name, a quote, non-ASCII
// letters, a comma with quotes, and a user without groups.
void tst_TestAdUser::retrievesDisplayNameAndGroups_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("groups") << "alice"
                            << "Alice Andersson";
    QTest::newRow("empty display name") << "bob"
                                        << "";
    QTest::newRow("quote in the name") << "o'neil"
                                       << "Shaq O'Neil";
    QTest::newRow("non-ASCII") << QString::fromUtf8("åsa") << QString::fromUtf8("Åsa Öberg");
    QTest::newRow("comma and quotes in the display name") << "smith"
                                                          << "Smith, John \"Jack\"";
    QTest::newRow("no groups") << "bulk00001"
                               << "Bulk User 00001";
}

// The name filter keeps the listing small before the user is chosen. Pressing Button1 allows for
// one message, but the test passes only if none appears.
void tst_TestAdUser::retrievesDisplayNameAndGroups() {
    QFETCH(QString, user);
    QFETCH(QString, displayName);
    TfrmTestAdUser t(&window_->w());
    t.show();
    fill(t, "alice", alicePassword_);
    t.Edit2->setText(user);
    press(t.Button2);
    choose(t, user);
    const auto seen = press(t.Button1, 1);
    // On failure, the message's own text is reported.
    QVERIFY2(seen.isEmpty(), seen.isEmpty() ? "" : qPrintable(shownText(seen[0])));
    QStringList lines = linesOf(t.ListBox1);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.takeFirst(), displayName);
    lines.sort();
    QCOMPARE(lines, expectedGroups(user));
}

// No listing was run, so no user is chosen. The old line is still replaced, here by a single empty
// line, and any dialog fails the test.
void tst_TestAdUser::noUserChosenGivesOneEmptyLine() {
    TfrmTestAdUser t(&window_->w());
    t.show();
    fill(t, "alice", alicePassword_);
    t.ListBox1->addItem("old line");
    QCOMPARE(press(t.Button1, 1).size(), 0);
    QCOMPARE(linesOf(t.ListBox1), QStringList{""});
}

// A successful retrieval first fills the list, so the later failure can be shown to leave it
// exactly as it was.
void tst_TestAdUser::wrongPasswordShowsTheMessageAndKeepsTheList() {
    TfrmTestAdUser t(&window_->w());
    t.show();
    fill(t, "alice", alicePassword_);
    t.Edit2->setText("alice");
    press(t.Button2);
    QCOMPARE(press(t.Button1, 1).size(), 0);
    const QStringList before = linesOf(t.ListBox1);
    QCOMPARE(before.value(0), QString("Alice Andersson"));

    // An account of its own for the wrong password: three wrong binds lock an account.
    const QString user = domain_.fact("AD_WRONGPW_USERS").split(',').value(2);
    QVERIFY(!user.isEmpty());
    const QString wrong = "Not-" + domain_.fact("AD_WRONGPW_PASSWORD");
    t.Edit3->setText(user);
    t.Edit4->setText(wrong);
    const auto seen = press(t.Button1, 1);
    QCOMPARE(seen.size(), 1);
    const QString text = shownText(seen[0]);
    const QString head = QString::fromUtf8(qmad::account::kRetrieveFailed) + "\n\n";
    QVERIFY2(text.startsWith(head) && text.size() > head.size(), qPrintable(text));
    // The domain's own reason (its KDC: wrong password, or locked out).
    QVERIFY2(text.contains("Preauthentication failed") || text.contains("revoked"),
             qPrintable(text));
    // The typed password must not appear anywhere in the shown message.
    QVERIFY(!text.contains(wrong));
    QCOMPARE(seen[0].title, QString("Information"));
    QCOMPARE(linesOf(t.ListBox1), before);
}

// Alice is selected in the main tree by clicking the centre of her row, which enables BitBtn8.
// Clicking BitBtn8 opens the editor modally, so all further steps run inside nested answerers.
void tst_TestAdUser::openedFromTheEditorWithItsNameAndPassword() {
    TfrmQMADUserMain& w = window_->w();
    window_->search("alice");
    const QStringList entries = window_->entryTexts();
    const int row = entries.indexOf("alice: Alice Andersson");
    QVERIFY2(row >= 0, qPrintable(entries.join(" | ")));
    const QModelIndex index = w.trUser->model()->index(row, 0);
    QTest::mouseClick(w.trUser->viewport(), Qt::LeftButton, {},
                      w.trUser->visualRect(index).center());
    QVERIFY(w.BitBtn8->isEnabled());

    QStringList seenInTest;
    QStringList messagesInTest;
    QStringList fieldsInTest;
    bool editorStayedOpen = false;
    ModalAnswerer editor;
    // Any dialog other than the editor is closed unanswered. Inside the editor the password is
    // typed, the test window is expected from the BitBtn1 click, and BitBtn7 closes the editor
    // afterwards.
    editor.act([&](QWidget* dialog) {
        auto* e = qobject_cast<TfrmActiveDirUser*>(dialog);
        if (!e) {
            dialog->close();
            return;
        }
        QTest::keyClicks(e->edQMPassword, alicePassword_);
        // The editor's answerer is busy here: a second one answers the test window.
        ModalAnswerer testWindow;
        // Records the test window's title and fields, including Edit4's echo mode. It then lists
        // and retrieves alice and closes the window with BitBtn5.
        testWindow.act([&](QWidget* inner) {
            auto* t = qobject_cast<TfrmTestAdUser*>(inner);
            if (!t) {
                inner->close();
                return;
            }
            fieldsInTest << t->windowTitle() << t->Edit1->text() << t->Edit3->text()
                         << t->Edit4->text() << QString::number(t->Edit4->echoMode());
            QTest::keyClicks(t->Edit2, "alice");
            // The listing keeps the screen painted: an answerer alive meanwhile would take
            // this window for a message of its own.
            QTest::mouseClick(t->Button2, Qt::LeftButton);
            // A failure's message, should one come. The login keeps the screen painted
            // while it waits on the domain, so this answerer may see the test window itself
            // first: only message boxes are answered.
            ModalAnswerer message;
            // Queues three actions. Each one accepts only a message box and leaves any other
            // dialog, such as the test window itself, alone.
            for (int i = 0; i < 3; ++i)
                message.act([](QWidget* dialog) {
                    if (auto* box = qobject_cast<QMessageBox*>(dialog))
                        box->accept();
                });
            QTest::mouseClick(t->Button1, Qt::LeftButton);
            // Only QMessageBox entries are collected, so the test window passing through the
            // answerer is not counted as a message.
            for (const auto& m : message.seen())
                if (m.className == QLatin1String("QMessageBox"))
                    messagesInTest << shownText(m);
            seenInTest = linesOf(t->ListBox1);
            QTest::mouseClick(t->BitBtn5, Qt::LeftButton);
        });
        QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
        editorStayedOpen = e->isVisible();
        QTest::mouseClick(e->BitBtn7, Qt::LeftButton);
    });
    QTest::mouseClick(w.BitBtn8, Qt::LeftButton);
    // Waits up to 20 seconds for the editor to be handled. Until then, the values captured in the
    // lambdas are not final.
    QVERIFY(editor.waitUntilAnswered(20000));
    // The test window must arrive with the editor's domain, user and password, with the password
    // field masked.
    QCOMPARE(fieldsInTest,
             (QStringList{"Active Directory Testprogram version 1.1", domain_.netbiosName(),
                          "alice", alicePassword_, QString::number(QLineEdit::Password)}));
    QCOMPARE(messagesInTest, QStringList());
    QCOMPARE(seenInTest.value(0), QString("Alice Andersson"));
    QVERIFY(editorStayedOpen);
}

// Supplies main(), which makes the application object and runs the slots in their declared order.
QTEST_MAIN(tst_TestAdUser)
#include "tst_TestAdUser.moc"
