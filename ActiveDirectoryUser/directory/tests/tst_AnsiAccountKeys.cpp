// Account names the product database's 8-bit key columns cannot hold: a directory user whose
// name has a letter outside Windows-1252 is listed, but cannot be granted a right, linked to a
// caretaker or made the service account. Driven through the main window against the test
// domain, with a user this program adds to the domain for the purpose and removes afterwards.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "ADHelper.h"
#include "DbQuery.h"
#include "DomainWindow.h"
#include "ModalAnswerer.h"
#include "SearchProgress.h"
#include "TestDomain.h"
#include "Uactivediruser.h"

namespace {

// Polish "ł" (U+0142) has no Windows-1252 byte; "ó" has one.
const QString kUser = QStringLiteral("łukasz.wójcik");
// This is the text the tree shows for kUser: the account name, a colon, then the given name and
// surname set at creation.
const QString kEntry = QStringLiteral("łukasz.wójcik: Łukasz Wójcik");

}  // namespace

// Each test builds its own window through selected(), so no state passes between tests except the
// user in the shared domain.
class tst_AnsiAccountKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void grantIsRefused();
    void caretakerLinkIsRefused();
    void serviceAccountIsRefused();
    void windows1252NameIsGranted();

private:
    // Logged in, searched for text and selected the entry with that text.
    std::unique_ptr<DomainWindow> selected(const QString& searchText, const QString& entryText);
    QStringList rightsKeys(DomainWindow& window);

    // The domain is prepared once in initTestCase, and its user is removed again in
    // cleanupTestCase.
    TestDomain domain_;
};

void tst_AnsiAccountKeys::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    // Logs in to the domain as alice, with the password the domain supplies as a fact.
    QVERIFY(domain_.kinit(QStringLiteral("alice"), domain_.fact("AD_ALICE_PASSWORD")));
    // 3600 * 1000 ms is one hour, so the search progress display does not appear during these
    // tests.
    qmad::directory::SearchProgress::setShowDelay(3600 * 1000);
    // Any account of the same name is deleted first, without checking the result, so the create
    // below does not meet an existing user.
    domain_.sambaTool({QStringLiteral("user"), QStringLiteral("delete"), kUser}, true);
    // The given name and surname here make the tree show exactly kEntry.
    QVERIFY(domain_.sambaTool(
        {QStringLiteral("user"), QStringLiteral("create"), kUser, QStringLiteral("Ł4kasz!Passw0rd"),
         QStringLiteral("--given-name=Łukasz"), QStringLiteral("--surname=Wójcik")}));
}

void tst_AnsiAccountKeys::cleanupTestCase() {
    // The shared test domain goes back to what it was.
    domain_.sambaTool({QStringLiteral("user"), QStringLiteral("delete"), kUser});
}

// Returns null at the first failing step: opening the database, the login, the search (both return
// a list of errors) or finding the entry. The row is chosen by a real mouse click, as a user would
// choose it.
std::unique_ptr<DomainWindow> tst_AnsiAccountKeys::selected(const QString& searchText,
                                                            const QString& entryText) {
    auto window = std::make_unique<DomainWindow>(domain_.directorySection());
    if (!window->openDatabase())
        return {};
    if (!window->login(domain_.netbiosName()).isEmpty())
        return {};
    if (!window->search(searchText).isEmpty())
        return {};
    const int row = window->entryTexts().indexOf(entryText);
    if (row < 0) {
        qWarning("not listed: %s", qPrintable(entryText));
        return {};
    }
    QTreeView* tree = window->w().trUser;
    const QModelIndex index = tree->model()->index(row, 0);
    // Scrolls before clicking, because the centre of visualRect is only inside the viewport once
    // the row is on screen.
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    return window;
}

// Collects every ADUSERORGROUPNAME in QUILLMORADACCESS, to show whether a grant was written.
QStringList tst_AnsiAccountKeys::rightsKeys(DomainWindow& window) {
    QStringList keys;
    for (const QVariantList& row :
         window.server().rows(DomainWindow::kDatabase,
                              QStringLiteral("SELECT ADUSERORGROUPNAME FROM QUILLMORADACCESS")))
        keys << row.value(0).toString();
    return keys;
}

void tst_AnsiAccountKeys::grantIsRefused() {
    // "ukasz" is searched because it is the part of the name that has no "ł".
    auto window = selected(QStringLiteral("ukasz"), kEntry);
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    // The box starts enabled and unchecked, so the refusal below comes from the name check and not
    // from a disabled control.
    QVERIFY(w.dbReadOnly->isEnabled());
    QVERIFY(!w.dbReadOnly->isChecked());

    QStringList messages;
    for (const auto& seen :
         window->answering([&] { QTest::keyClick(w.dbReadOnly, Qt::Key_Space); }))
        messages << seen.text;
    // Exactly one message. It must name the account with its CLINIC domain, the offending letter
    // with its code point, and the right being refused.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("CLINIC\\") + kUser) &&
                 messages[0].contains(QStringLiteral("\"ł\" (U+0142)")) &&
                 messages[0].contains(QStringLiteral("få rättigheter")),
             qPrintable(messages[0]));
    // Nothing was started: the box is clear again, the fields stay off, Save writes nothing.
    QVERIFY(!w.dbReadOnly->isChecked());
    QVERIFY(!w.GroupBox4->isEnabled());
    QVERIFY(!w.QQUILLMORADACCESS->isPending());
    // Save afterwards raises no message, and the rights table stays empty.
    QCOMPARE(window->answering([&] { QTest::mouseClick(w.BitBtn5, Qt::LeftButton); }).size(), 0);
    QCOMPARE(rightsKeys(*window), QStringList());
}

void tst_AnsiAccountKeys::caretakerLinkIsRefused() {
    auto window = selected(QStringLiteral("ukasz"), kEntry);
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    QVERIFY(w.BitBtn4->isEnabled());
    // The click must produce exactly one plain QMessageBox and open no editor.
    const auto seen = window->answering([&] { QTest::mouseClick(w.BitBtn4, Qt::LeftButton); });
    // One message and no editor.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].className, QStringLiteral("QMessageBox"));
    QVERIFY2(seen[0].text.contains(QStringLiteral("CLINIC\\") + kUser) &&
                 seen[0].text.contains(QStringLiteral("kopplas till en vårdgivare")),
             qPrintable(seen[0].text));
    // No VARDGIVARE row names the user; the pattern avoids the "ł".
    QCOMPARE(window->server()
                 .queryScalar(DomainWindow::kDatabase,
                              QStringLiteral("SELECT COUNT(*) FROM VARDGIVARE WHERE ADUSERNAME "
                                             "LIKE '%ukasz%'"))
                 .toInt(),
             0);
}

void tst_AnsiAccountKeys::serviceAccountIsRefused() {
    auto window = selected(QStringLiteral("ukasz"), kEntry);
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    QVERIFY(w.BitBtn8->isEnabled());
    QStringList messages;
    bool stillOpen = false;
    qmad::testsupport::ModalAnswerer answer;
    // The callback runs on the dialog BitBtn8 opens. That dialog must be the account editor,
    // prefilled with kUser.
    answer.act([&](QWidget* dialog) {
        auto* editor = qobject_cast<TfrmActiveDirUser*>(dialog);
        QVERIFY(editor);
        QCOMPARE(editor->edQMUsername->text(), kUser);
        QTest::keyClicks(editor->edQMPassword, QStringLiteral("Secret99"));
        qmad::testsupport::ModalAnswerer inner;
        // The inner answerer presses OK on the refusal message raised by the editor's BitBtn5 and
        // records its text.
        inner.pressOk();
        QTest::mouseClick(editor->BitBtn5, Qt::LeftButton);
        for (const auto& s : inner.seen())
            messages << s.text;
        // Visibility is read before reject(). A refused save must leave the editor open.
        stillOpen = editor->isVisible();
        editor->reject();
    });
    QTest::mouseClick(w.BitBtn8, Qt::LeftButton);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(kUser) && messages[0].contains(QStringLiteral("tjänstekonto")),
             qPrintable(messages[0]));
    // The refusal must not echo the password typed into the editor.
    QVERIFY(!messages[0].contains(QStringLiteral("Secret99")));
    QVERIFY(stillOpen);
    // ACTIVEDIRUSER stays empty, so no service account was stored.
    QCOMPARE(window->server()
                 .queryScalar(DomainWindow::kDatabase,
                              QStringLiteral("SELECT COUNT(*) FROM ACTIVEDIRUSER"))
                 .toInt(),
             0);
}

void tst_AnsiAccountKeys::windows1252NameIsGranted() {
    // The check refuses only what the code page cannot hold: "å" can be granted.
    auto window = selected(QStringLiteral("åsa"), QStringLiteral("åsa: Åsa Öberg"));
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    QCOMPARE(window->answering([&] { QTest::keyClick(w.dbReadOnly, Qt::Key_Space); }).size(), 0);
    QVERIFY(w.dbReadOnly->isChecked());
    QVERIFY(w.QQUILLMORADACCESS->isPending());
}

QTEST_MAIN(tst_AnsiAccountKeys)
#include "tst_AnsiAccountKeys.moc"
