// The access review against the test domain controller and an embedded product database,
// driven through the main window's menu and the review window's controls: states, group
// member counts, nested effective access, filters, sorting, CSV and PDF read back, revoke
// and copy as pending work of the main window, and the batched directory questions.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

#include "ADHelper.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DomainWindow.h"
#include "ModalAnswerer.h"
#include "ReviewHandlers.h"
#include "ReviewLine.h"
#include "ReviewModel.h"
#include "ReviewTable.h"
#include "RightsKeySet.h"
#include "SearchProgress.h"
#include "ShownReviewRow.h"
#include "StageButtons.h"
#include "TestDomain.h"
#include "Uaccessreview.h"

using qmad::review::TfrmAccessReview;

namespace {

// (the fixture's database name: read at run time, it is another file's static)
#define kDb DomainWindow::kDatabase

// The rows of the fixture: key and table (each with user type "Ordinary").
struct Row {
    // The key exactly as it is stored in ADUSERORGROUPNAME, including odd case and trailing
    // blanks, which the states test expects the review to still match.
    const char* key;
    const char* table;
};
// Eleven rows. menuOpensTheReview and filters expect one review line per row here. states_data
// maps QUILLMORADACCESS to Morvik, QUILLMORTS32ADACCESS to Tessel32, QUILLMORYVADACCESS to Ylva
// and QUILLMORSTENADACCESS to Sten.
const Row kRows[] = {
    {"CLINIC\\alice", "QUILLMORADACCESS"},
    {"CLINIC\\carol", "QUILLMORADACCESS"},
    {"CLINIC\\dave", "QUILLMORADACCESS"},
    {"CLINIC\\erin", "QUILLMORADACCESS"},
    {"CLINIC\\revfrank", "QUILLMORADACCESS"},
    {"CLINIC\\gone.user", "QUILLMORADACCESS"},
    {"OTHERDOM\\alice", "QUILLMORADACCESS"},
    {"clinic\\BOB  ", "QUILLMORADACCESS"},
    {"CLINIC\\CLINIC UNIVERSAL", "QUILLMORTS32ADACCESS"},
    {"CLINIC\\CLINIC LOCAL ADMINS", "QUILLMORYVADACCESS"},
    {"CLINIC\\smith", "QUILLMORSTENADACCESS"},
};

using qmad::review::testing::cell;
using qmad::review::testing::shownRow;

// Reads one column of every row the view currently shows, in its shown order, so filters and
// sorting are reflected in the result.
QStringList columnTexts(const QTableView* view, int column) {
    QStringList texts;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        texts << cell(view->model(), r, column);
    return texts;
}

// Clears the selection first, so that the given row is the only one selected when btnAccess,
// btnRevoke or btnCopy act on the selection.
void selectRow(QTableView* view, int row) {
    view->setFocus();
    view->selectionModel()->clearSelection();
    view->selectRow(row);
}

// Answers the non-native save dialog with a path.
qmad::testsupport::ModalAnswerer::Action saveAs(const QString& path) {
    // If the modal window is not a QFileDialog, QVERIFY fails the test and returns from this
    // action alone, without selecting or accepting anything.
    return [path](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        files->selectFile(path);
        static_cast<QDialog*>(files)->accept();
    };
}

}  // namespace

class tst_AccessReview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void menuItemFollowsTheStages();
    void menuOpensTheReview();
    void states_data();
    void states();
    void groupLinesCountEffectiveMembers();
    void directoryIsAskedInBatches();
    void filters();
    void keyboardAndScreenReader();
    void everyColumnSorts_data();
    void everyColumnSorts();
    void csvHoldsTheFilteredView();
    void csvCommaOption();
    void pdfHoldsHeadingSummaryAndTable();
    void effectiveAccessThroughNestedGroups();
    void effectiveMembersOfAGroup();
    void primaryGroupCountsAsMembership();
    void revokeIsPendingUntilSave();
    void copyRightsSkipsAccountsWithRows();
    void accountTreeAsksOnlyForAccountsWithRows();
    void commandLineReport_data();
    void commandLineReport();
    void directoryFailureMarksTheReviewIncomplete();

private:
    // Opens a review window over the main window's live connection and hands ownership to the
    // caller. Resetting the pointer destroys the window before the main window's buttons are
    // clicked.
    std::unique_ptr<TfrmAccessReview> openReview();
    int rowsInDb(const QString& table, const QString& key);
    // Counts the DELETE entries for a key in QMADCHANGEHISTORY. The revoke test takes this count
    // before and after saving.
    int revokesRecorded(const QString& key);
    void insertRow(const Row& row);  // as the fixture stores it

    TestDomain domain_;
    std::unique_ptr<DomainWindow> window_;
    // Holds the CSV, PDF and settings files written by the tests; it is deleted together with the
    // test object.
    QTemporaryDir files_;
};

// The order matters. The fixture script has to prepare the domain before the ticket and the login
// use it, and the database has to be open before insertRow writes through window_->server(). Any
// failed check here aborts every test.
void tst_AccessReview::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    QProcess fixture;
    fixture.start(qEnvironmentVariable("QMAD_SOURCE_DIR") +
                      "/ActiveDirectoryUser/review/tests/review-fixture.sh",
                  {qEnvironmentVariable("QMAD_BINARY_DIR") + "/test-ad/connection.env"});
    // Waits up to 120000 ms, that is two minutes, for the fixture script to finish.
    QVERIFY(fixture.waitForFinished(120000));
    QVERIFY2(fixture.exitCode() == 0, fixture.readAllStandardError().constData());
    QVERIFY(domain_.kinit(QStringLiteral("alice"), domain_.fact("AD_ALICE_PASSWORD")));
    // The answerer of message boxes would take the search's progress window for one.
    qmad::directory::SearchProgress::setShowDelay(3600 * 1000);

    window_ = std::make_unique<DomainWindow>(domain_.directorySection());
    QVERIFY(window_->openDatabase());
    for (const Row& row : kRows)
        insertRow(row);
    // login returns a list of complaints, and the test expects that list to be empty.
    QCOMPARE(window_->login(domain_.netbiosName()), QStringList());
}

void tst_AccessReview::insertRow(const Row& row) {
    window_->server().exec(
        kDb, QStringLiteral("INSERT INTO %1 (ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, "
                            "QMSIGNRIGHTS, DELETEDICOMDIR) VALUES ('%2', 'Ordinary', 'T', 'F', "
                            "'T')")
                 .arg(QLatin1String(row.table), QLatin1String(row.key)));
}

// Fills the context from the main window's connection, server and database, with the test domain's
// NetBIOS name as the domain. FormShow is called after show() because FormShow is what fills the
// table.
std::unique_ptr<TfrmAccessReview> tst_AccessReview::openReview() {
    TfrmQMADUserMain& w = window_->w();
    qmad::review::ReviewContext context;
    context.connection = w.DBGetUserADO;
    context.server = w.CurrentServer;
    context.database = w.CurrentDatabase;
    context.domain = domain_.netbiosName();
    auto review = std::make_unique<TfrmAccessReview>(context, &w);
    review->show();
    review->FormShow();
    return review;
}

int tst_AccessReview::revokesRecorded(const QString& key) {
    return window_->server()
        .queryScalar(kDb, QStringLiteral("SELECT COUNT(*) FROM QMADCHANGEHISTORY WHERE "
                                         "CHANGEACTION = 'DELETE' AND ROWKEY = '%1'")
                              .arg(key))
        .toInt();
}

// Reads through window_->server(), not through the tool's connection. The tests expect the tool's
// uncommitted changes not to appear in this count.
int tst_AccessReview::rowsInDb(const QString& table, const QString& key) {
    return window_->server()
        .queryScalar(kDb, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ADUSERORGROUPNAME = '%2'")
                              .arg(table, key))
        .toInt();
}

// Uses its own DomainWindow so that window_ stays logged in. The menu item must stay disabled
// after the database is opened, and become enabled only after login.
void tst_AccessReview::menuItemFollowsTheStages() {
    DomainWindow fresh(domain_.directorySection());
    TfrmQMADUserMain& w = fresh.start();
    auto* item = w.findChild<QAction*>(QStringLiteral("Rttighetsversikt1"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("&Rättighetsöversikt..."));
    QVERIFY(w.Arkiv1->actions().contains(item));
    QVERIFY(!item->isEnabled());
    QVERIFY(
        qmad::testsupport::OpenDatabaseThroughStages(w, fresh.server().folder(), kDb).isEmpty());
    QVERIFY(!item->isEnabled());  // no domain yet
    QCOMPARE(fresh.login(domain_.netbiosName()), QStringList());
    QVERIFY(item->isEnabled());
}

// The menu item opens the review modally. The answerer reads its title and line count, then
// rejects it so that trigger() returns.
void tst_AccessReview::menuOpensTheReview() {
    TfrmQMADUserMain& w = window_->w();
    auto* item = w.findChild<QAction*>(QStringLiteral("Rttighetsversikt1"));
    QVERIFY(item && item->isEnabled());
    int lines = -1;
    QString title;
    qmad::testsupport::ModalAnswerer answer;
    answer.act([&](QWidget* dialog) {
        title = dialog->windowTitle();
        if (auto* view = dialog->findChild<QTableView*>(QStringLiteral("tvLines")))
            lines = view->model()->rowCount();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    item->trigger();
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen()[0].objectName, QStringLiteral("TfrmAccessReview"));
    QCOMPARE(title, QStringLiteral("Rättighetsöversikt"));
    // Every fixture row gives exactly one line when no filter is set.
    QCOMPARE(lines, int(std::size(kRows)));
}

// Each data row gives a key and product, and the state, kind and display name expected on that
// line. An empty display name is not checked. The rows whose key has no directory object, the
// deleted one and the one from another domain, expect an empty kind.
void tst_AccessReview::states_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("active") << "CLINIC\\alice"
                            << "Morvik"
                            << "Aktiv"
                            << "Användare"
                            << "Alice Andersson";
    QTest::newRow("disabled") << "CLINIC\\carol"
                              << "Morvik"
                              << "Inaktiverad"
                              << "Användare"
                              << "";
    QTest::newRow("locked") << "CLINIC\\dave"
                            << "Morvik"
                            << "Låst"
                            << "Användare"
                            << "";
    QTest::newRow("expired") << "CLINIC\\erin"
                             << "Morvik"
                             << "Utgången"
                             << "Användare"
                             << "";
    QTest::newRow("must change") << "CLINIC\\revfrank"
                                 << "Morvik"
                                 << "Måste byta lösenord"
                                 << "Användare"
                                 << "Frank Review";
    QTest::newRow("deleted") << "CLINIC\\gone.user"
                             << "Morvik"
                             << "Finns inte i katalogen"
                             << ""
                             << "";
    QTest::newRow("other domain") << "OTHERDOM\\alice"
                                  << "Morvik"
                                  << "Annan domän"
                                  << ""
                                  << "";
    QTest::newRow("case and trailing blanks") << "clinic\\BOB  "
                                              << "Morvik"
                                              << "Aktiv"
                                              << "Användare"
                                              << "";
    QTest::newRow("universal group") << "CLINIC\\CLINIC UNIVERSAL"
                                     << "Tessel32"
                                     << "Aktiv"
                                     << "Okänd"
                                     << "";
    QTest::newRow("local group") << "CLINIC\\CLINIC LOCAL ADMINS"
                                 << "Ylva"
                                 << "Aktiv"
                                 << "Local Grupp"
                                 << "";
    QTest::newRow("quotes and comma") << "CLINIC\\smith"
                                      << "Sten"
                                      << "Aktiv"
                                      << "Användare"
                                      << "Smith, John \"Jack\"";
}

// Opens a new review for each data row. A review that finished without directory failures reports
// complete(), which is checked first.
void tst_AccessReview::states() {
    QFETCH(QString, key);
    QFETCH(QString, product);
    QFETCH(QString, state);
    QFETCH(QString, kind);
    QFETCH(QString, displayName);
    auto review = openReview();
    // A line could show a state only because a lookup failed, so the review must first report
    // itself complete.
    QVERIFY(review->review().complete());
    const int row = shownRow(review->tvLines, key, product);
    QVERIFY2(row >= 0, qPrintable(key));
    const QAbstractItemModel* m = review->tvLines->model();
    QCOMPARE(cell(m, row, qmad::review::ColState), state);
    QCOMPARE(cell(m, row, qmad::review::ColKind), kind);
    if (!displayName.isEmpty())
        QCOMPARE(cell(m, row, qmad::review::ColDisplayName), displayName);
    QCOMPARE(cell(m, row, qmad::review::ColUserType), QStringLiteral("Ordinary"));
    QCOMPARE(cell(m, row, qmad::review::ColFirstFlag), QStringLiteral("T"));
}

// The member counts are read from the group lines. A user's line leaves ColMembers empty, as the
// last check shows.
void tst_AccessReview::groupLinesCountEffectiveMembers() {
    auto review = openReview();
    const QAbstractItemModel* m = review->tvLines->model();
    // Clinic Universal: dave and, through Clinic Users, six more and revprimary (whose primary
    // group it is); Clinic Local Admins adds carol.
    QCOMPARE(cell(m, shownRow(review->tvLines, "CLINIC\\CLINIC UNIVERSAL", "Tessel32"),
                  qmad::review::ColMembers),
             QStringLiteral("8"));
    // This is 9, one more than Clinic Universal's 8, because Clinic Local Admins also holds carol.
    QCOMPARE(cell(m, shownRow(review->tvLines, "CLINIC\\CLINIC LOCAL ADMINS", "Ylva"),
                  qmad::review::ColMembers),
             QStringLiteral("9"));
    QCOMPARE(
        cell(m, shownRow(review->tvLines, "CLINIC\\alice", "Morvik"), qmad::review::ColMembers),
        QString());
}

void tst_AccessReview::directoryIsAskedInBatches() {
    // ADsStatistics counters are read around opening the review, so that only that review's
    // searches and binds are counted.
    const auto before = qmad::adsi::ADsStatistics();
    auto review = openReview();
    const auto after = qmad::adsi::ADsStatistics();
    // One search for the facts of all nine accounts, three for each of the two groups' members
    // (the group itself; its members in chain and its nested groups; the users whose primary
    // group is one of the nested groups).
    QCOMPARE(after.searches - before.searches, 1 + 2 * 3);
    // No new bind is made; the login's session is reused.
    QCOMPARE(after.binds - before.binds, 0);  // the login's session
}

void tst_AccessReview::filters() {
    auto review = openReview();
    QTableView* view = review->tvLines;
    // Only problems, one click: not found, disabled, expired, locked.
    QTest::mouseClick(review->cbOnlyProblems, Qt::LeftButton);
    QStringList states = columnTexts(view, qmad::review::ColState);
    states.sort();
    QCOMPARE(states, (QStringList{"Finns inte i katalogen", "Inaktiverad", "Låst", "Utgången"}));
    QTest::mouseClick(review->cbOnlyProblems, Qt::LeftButton);
    QCOMPARE(view->model()->rowCount(), int(std::size(kRows)));

    // Product, from the keyboard.
    review->cbProduct->setFocus();
    // Two Down presses from the first entry must land on Tessel32, which also checks the order of
    // the entries. Resetting to index 0 afterwards lifts the product filter, which the state check
    // below relies on.
    QTest::keyClick(review->cbProduct, Qt::Key_Down);
    QTest::keyClick(review->cbProduct, Qt::Key_Down);
    QCOMPARE(review->cbProduct->currentText(), QStringLiteral("Tessel32"));
    QCOMPARE(columnTexts(view, qmad::review::ColKey), QStringList{"CLINIC\\CLINIC UNIVERSAL"});
    review->cbProduct->setCurrentIndex(0);

    // One state.
    review->cbState->setCurrentText(QStringLiteral("Annan domän"));
    QCOMPARE(columnTexts(view, qmad::review::ColKey), QStringList{"OTHERDOM\\alice"});
    review->cbState->setCurrentIndex(0);

    // Text: key or display name, case ignored.
    QTest::keyClicks(review->edText, QStringLiteral("andersson"));
    QCOMPARE(columnTexts(view, qmad::review::ColKey), QStringList{"CLINIC\\alice"});
    review->edText->clear();
    // "ALICE" matches both CLINIC\alice and OTHERDOM\alice without regard to case, and the status
    // text gives the 2 shown lines out of the 11 in all.
    QTest::keyClicks(review->edText, QStringLiteral("ALICE"));
    QCOMPARE(view->model()->rowCount(), 2);
    QVERIFY(review->lblStatus->text().contains(QStringLiteral("Visas: 2 av 11")));
}

// Only buttons, combo boxes, line edits and table views whose parent is the review window itself
// are checked. Widgets inside a composite control are skipped.
void tst_AccessReview::keyboardAndScreenReader() {
    auto review = openReview();
    // Every control is named for a screen reader and by its component name.
    for (QWidget* control : review->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control) &&
            !qobject_cast<QLineEdit*>(control) && !qobject_cast<QTableView*>(control))
            continue;
        if (control->parent() != review.get())
            continue;  // the parts of a composite control
        QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    // Reached from the keyboard: every control takes the focus by Tab, the labels name theirs.
    for (QWidget* control : std::initializer_list<QWidget*>{
             review->cbProduct, review->cbState, review->cbOnlyProblems, review->edText,
             review->tvLines, review->btnAccess, review->btnRevoke, review->btnCopy, review->btnCsv,
             review->cbComma, review->btnPdf, review->btnClose})
        QVERIFY2(control->focusPolicy() & Qt::TabFocus, qPrintable(control->objectName()));
    // Each label's buddy must be its control, so that the label's mnemonic moves the focus there.
    QCOMPARE(review->Label1->buddy(), review->cbProduct);
    QCOMPARE(review->Label2->buddy(), review->cbState);
    QCOMPARE(review->Label3->buddy(), review->edText);
}

// One data row per column, named by that column's header text.
void tst_AccessReview::everyColumnSorts_data() {
    QTest::addColumn<int>("column");
    for (int c = 0; c < qmad::review::ColumnCount; ++c)
        QTest::newRow(qPrintable(qmad::review::reviewHeaders().at(c))) << c;
}

// Before clicking, the test sorts by key in descending order. Clicking the key column itself then
// only toggles the order, so the test checks against the sort indicator's order rather than
// assuming ascending.
void tst_AccessReview::everyColumnSorts() {
    QFETCH(int, column);
    auto review = openReview();
    QHeaderView* header = review->tvLines->horizontalHeader();
    review->tvLines->sortByColumn(qmad::review::ColKey, Qt::DescendingOrder);
    // Scrolls the header until the section is in the viewport, so that sectionViewportPosition
    // gives a point on screen to click. The click lands in the middle of the section.
    review->tvLines->horizontalScrollBar()->setValue(header->sectionPosition(column));
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
               header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), column);
    const QAbstractItemModel* m = review->tvLines->model();
    for (int r = 1; r < m->rowCount(); ++r) {
        const QVariant a = m->index(r - 1, column).data(qmad::review::ReviewModel::SortRole);
        const QVariant b = m->index(r, column).data(qmad::review::ReviewModel::SortRole);
        const bool descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
        // Int sort values are compared as numbers and all others as text without regard to case.
        // For example, 9 and 10 compare as -1 as numbers, whereas as text "9" and "10" would
        // compare as 1.
        const int cmp = a.typeId() == QMetaType::Int
                            ? (a.toInt() < b.toInt()   ? -1
                               : a.toInt() > b.toInt() ? 1
                                                       : 0)
                            : QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
        QVERIFY2(descending ? cmp >= 0 : cmp <= 0, qPrintable(a.toString() + " / " + b.toString()));
    }
}

// Goes through the real save dialog, with only problems shown. The file must hold the header and
// the four problem lines, separated by ';', with lines ending in CRLF.
void tst_AccessReview::csvHoldsTheFilteredView() {
    auto review = openReview();
    QTest::mouseClick(review->cbOnlyProblems, Qt::LeftButton);
    const QString path = files_.filePath(QStringLiteral("problems.csv"));
    qmad::testsupport::ModalAnswerer answer;
    answer.act(saveAs(path));
    QTest::mouseClick(review->btnCsv, Qt::LeftButton);
    QCOMPARE(answer.seen().size(), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must begin with the three-byte prefix given here, and mid(3) drops that prefix
    // before the bytes are decoded as UTF-8.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 4);
    QCOMPARE(lines[0].split(u';'), qmad::review::reviewHeaders());
    using qmad::review::LineState;
    const QStringList problemStates{
        qmad::review::stateText(LineState::NotFound), qmad::review::stateText(LineState::Disabled),
        qmad::review::stateText(LineState::Expired), qmad::review::stateText(LineState::Locked)};
    QStringList keys;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u';');
        // Every line has ColumnCount fields, so none of these values holds the ';' separator.
        QCOMPARE(fields.size(), int(qmad::review::ColumnCount));
        keys << fields[0];
        QVERIFY2(problemStates.contains(fields[qmad::review::ColState]), qPrintable(lines[i]));
    }
    keys.sort();
    QCOMPARE(keys,
             (QStringList{"CLINIC\\carol", "CLINIC\\dave", "CLINIC\\erin", "CLINIC\\gone.user"}));
    // Checks that the fields are in column order: key, product, user type, then the flags as
    // insertRow stored them ('T', then 'F').
    QVERIFY(lines.join(u'\n').contains(QStringLiteral("CLINIC\\dave;Morvik;Ordinary;T;F;")));
}

// The text filter leaves only smith's line, and cbComma switches the separator from ';' to ','.
void tst_AccessReview::csvCommaOption() {
    auto review = openReview();
    QTest::keyClicks(review->edText, QStringLiteral("smith"));
    QTest::mouseClick(review->cbComma, Qt::LeftButton);
    const QString path = files_.filePath(QStringLiteral("smith.csv"));
    // The save dialog itself is driven in csvHoldsTheFilteredView; here the file is named
    // directly (a second non-native dialog in one run does not always take the typed name).
    review->chooseSaveFile = [path](const QString&, const QString&) { return path; };
    QTest::mouseClick(review->btnCsv, Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QStringLiteral("Konto,Produkt,Användartyp,")));
    // The display name holds the separator and quotes: one quoted field, quotes doubled.
    QVERIFY2(lines[1].contains(QStringLiteral(",\"Smith, John \"\"Jack\"\"\",Aktiv,")),
             qPrintable(lines[1]));
}

void tst_AccessReview::pdfHoldsHeadingSummaryAndTable() {
    auto review = openReview();
    QTest::mouseClick(review->cbOnlyProblems, Qt::LeftButton);
    const QString path = files_.filePath(QStringLiteral("review.pdf"));
    // The save dialog itself is driven in csvHoldsTheFilteredView; here the file is named
    // directly (a second non-native dialog in one run does not always take the typed name).
    review->chooseSaveFile = [path](const QString&, const QString&) { return path; };
    QTest::mouseClick(review->btnPdf, Qt::LeftButton);
    QProcess text;
    // pdftotext with -raw writes the PDF's text in content order to standard output ("-"), and the
    // test reads it from there.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    // The heading must name today's date in ISO form and the server folder. It must also give the
    // summary of the four filtered lines, all four of them problems.
    for (const QString& wanted :
         {QStringLiteral("Rättighetsöversikt"), QStringLiteral("Databas: PRODUKT"),
          QStringLiteral("Domän: CLINIC"), QStringLiteral("4 rader, 4 problem"),
          QDate::currentDate().toString(Qt::ISODate), window_->server().folder()})
        QVERIFY2(pdf.contains(wanted), qPrintable(wanted + " missing in:\n" + pdf));
    // Table cells may wrap inside their column: compare without the line breaks.
    QString cells = pdf;
    cells.remove(QRegularExpression(QStringLiteral("\\s")));
    for (const QString& wanted :
         {QStringLiteral("CLINIC\\carol"), QStringLiteral("CLINIC\\gone.user"),
          QStringLiteral("CLINIC\\dave"), QStringLiteral("Inaktiverad")})
        QVERIFY2(cells.contains(wanted), qPrintable(wanted + " missing in:\n" + pdf));
    // Exactly the filtered view.
    QVERIFY(!pdf.contains(QStringLiteral("OTHERDOM")));
    QVERIFY(!pdf.contains(QStringLiteral("Alice Andersson")));
}

// For a user's line, the access dialog lists one top-level item per product: the product in column
// 0 and how access is reached in column 1. The comparison depends on the order of the products.
void tst_AccessReview::effectiveAccessThroughNestedGroups() {
    auto review = openReview();
    selectRow(review->tvLines, shownRow(review->tvLines, "CLINIC\\alice", "Morvik"));
    QStringList shown;
    qmad::testsupport::ModalAnswerer answer;
    answer.act([&](QWidget* dialog) {
        auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("twAccess"));
        // If the tree is missing, the loop does not run. shown then stays empty, and the
        // comparison below fails instead of crashing.
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
            shown << tree->topLevelItem(i)->text(0) + ": " + tree->topLevelItem(i)->text(1);
        qobject_cast<QDialog*>(dialog)->reject();
    });
    QTest::mouseClick(review->btnAccess, Qt::LeftButton);
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(shown,
             (QStringList{
                 "Morvik: Egen rad (CLINIC\\alice)",
                 "Tessel32: Via grupp: Clinic Users → Clinic Universal (CLINIC\\CLINIC UNIVERSAL)",
                 "Ylva: Via grupp: Clinic Users → Clinic Universal → Clinic Local Admins "
                 "(CLINIC\\CLINIC LOCAL ADMINS)",
                 "Lumen32: Ingen åtkomst", "Sten: Ingen åtkomst"}));
}

// For a group's line, the same dialog lists the group's effective members, sorted by name. The
// label states their count.
void tst_AccessReview::effectiveMembersOfAGroup() {
    auto review = openReview();
    selectRow(review->tvLines, shownRow(review->tvLines, "CLINIC\\CLINIC UNIVERSAL", "Tessel32"));
    QStringList members;
    QString result;
    const auto before = qmad::adsi::ADsStatistics();
    qmad::testsupport::ModalAnswerer answer;
    answer.act([&](QWidget* dialog) {
        auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("twAccess"));
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
            members << tree->topLevelItem(i)->text(0);
        result = dialog->findChild<QLabel*>(QStringLiteral("lblResult"))->text();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    QTest::mouseClick(review->btnAccess, Qt::LeftButton);
    const auto after = qmad::adsi::ADsStatistics();
    // revprimary through Clinic Users, his primary group.
    QCOMPARE(members,
             (QStringList{"alice", "bob", "dave", "erin", "o'neil", "revprimary", "smith", "åsa"}));
    QCOMPARE(result, QStringLiteral("CLINIC UNIVERSAL har 8 effektiva medlemmar"));
    // The member lookup must take three searches, whatever the depth to which the groups nest.
    QCOMPARE(after.searches - before.searches, 3);  // never one request per nested group
}

// Domain Users is every user's primary group, which no member attribute names: a row for it
// gives the product to every user, and the group's line counts them all.
void tst_AccessReview::primaryGroupCountsAsMembership() {
    // Adds a Domain Users row to the Lumen32 table. The scope guard below deletes it on every exit
    // from this function, including an early return from a failed QCOMPARE.
    window_->server().exec(kDb,
                           "INSERT INTO QUILLMORLM32ADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
                           "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('CLINIC\\Domain Users', "
                           "'Ordinary', 'T', 'F')");
    const auto removeRow = qScopeGuard([&] {
        window_->server().exec(
            kDb,
            "DELETE FROM QUILLMORLM32ADACCESS WHERE ADUSERORGROUPNAME = 'CLINIC\\Domain Users'");
    });
    auto review = openReview();
    // The dialog's list for the selected line, or for an account typed into it.
    const auto dialogTexts = [&](int column, const QString& typed = {}) {
        QStringList texts;
        qmad::testsupport::ModalAnswerer answer;
        answer.act([&](QWidget* dialog) {
            if (!typed.isEmpty()) {
                auto* account = dialog->findChild<QLineEdit*>(QStringLiteral("edAccount"));
                account->clear();
                QTest::keyClicks(account, typed);
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnShow")),
                                  Qt::LeftButton);
            }
            auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("twAccess"));
            for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
                texts << tree->topLevelItem(i)->text(0) + ": " + tree->topLevelItem(i)->text(1);
            qobject_cast<QDialog*>(dialog)->reject();
        });
        QTest::mouseClick(review->btnAccess, Qt::LeftButton);
        if (column == 0)
            for (QString& t : texts)
                t = t.left(t.indexOf(QStringLiteral(": ")));
        return texts;
    };

    selectRow(review->tvLines, shownRow(review->tvLines, "CLINIC\\alice", "Morvik"));
    // value(3) is the fourth product, Lumen32. If there are fewer lines, value gives an empty
    // string, so the comparison fails instead of reading out of range.
    QCOMPARE(dialogTexts(1).value(3),
             QStringLiteral("Lumen32: Via grupp: Domain Users (CLINIC\\Domain Users)"));
    // revprimary's primary group is Clinic Users, and Domain Users names him as a member: the
    // chains start at his primary group too.
    QCOMPARE(
        dialogTexts(1, QStringLiteral("revprimary")),
        (QStringList{
            "Morvik: Ingen åtkomst",
            "Tessel32: Via grupp: Clinic Users → Clinic Universal (CLINIC\\CLINIC UNIVERSAL)",
            "Ylva: Via grupp: Clinic Users → Clinic Universal → Clinic Local Admins "
            "(CLINIC\\CLINIC LOCAL ADMINS)",
            "Lumen32: Via grupp: Domain Users (CLINIC\\Domain Users)", "Sten: Ingen åtkomst"}));

    const int row = shownRow(review->tvLines, "CLINIC\\Domain Users", "Lumen32");
    QVERIFY(row >= 0);
    selectRow(review->tvLines, row);
    const QStringList members = dialogTexts(0);
    for (const char* user : {"alice", "carol", "bulk00001"})
        QVERIFY2(members.contains(QLatin1String(user)), user);
    QVERIFY(!members.contains(QStringLiteral("Guest")));  // Domain Guests is its primary group
    // The listing must count more members than the domain holds bulk users, so the Domain Users
    // line covers the whole bulk set and not a sample of it.
    QVERIFY(members.size() > domain_.fact("AD_BULK_USERS").toInt());
    // The line's count in ColMembers must equal the number of members the dialog lists.
    QCOMPARE(cell(review->tvLines->model(), row, qmad::review::ColMembers),
             QString::number(members.size()));
}

// The cancelling pass (BitBtn7) runs before the saving pass (BitBtn5), so carol's row is still
// there for the second revoke. Each pass checks that the revoke only hides the line and leaves the
// main window's transaction open until that button is clicked.
void tst_AccessReview::revokeIsPendingUntilSave() {
    TfrmQMADUserMain& w = window_->w();
    for (const bool save : {false, true}) {
        auto review = openReview();
        selectRow(review->tvLines, shownRow(review->tvLines, "CLINIC\\carol", "Morvik"));
        qmad::testsupport::ModalAnswerer answer;
        // Answers the revoke's confirmation with Yes; the confirmation has to name the key and the
        // product.
        answer.pressStandard(QMessageBox::Yes);
        QTest::mouseClick(review->btnRevoke, Qt::LeftButton);
        QCOMPARE(answer.seen().size(), 1);
        QVERIFY(answer.seen()[0].text.contains(QStringLiteral("CLINIC\\carol (Morvik)")));
        QCOMPARE(shownRow(review->tvLines, "CLINIC\\carol", "Morvik"), -1);
        QVERIFY(w.DBGetUserADO->inTransaction());
        // The change is not committed yet, so the row is still visible from the server's side.
        QCOMPARE(rowsInDb("QUILLMORADACCESS", "CLINIC\\carol"), 1);  // not committed
        review.reset();
        // The history count is read before saving, so the check below holds whatever earlier runs
        // left in the history.
        const int recorded = revokesRecorded("CLINIC\\carol");
        window_->answering(
            [&] { QTest::mouseClick(save ? w.BitBtn5 : w.BitBtn7, Qt::LeftButton); });
        QCOMPARE(rowsInDb("QUILLMORADACCESS", "CLINIC\\carol"), save ? 0 : 1);
        // The change history keeps the revoke that was saved, and nothing of the cancelled one.
        QCOMPARE(revokesRecorded("CLINIC\\carol"), recorded + (save ? 1 : 0));
    }
    // Put it back for the other tests.
    insertRow({"CLINIC\\carol", "QUILLMORADACCESS"});
}

void tst_AccessReview::copyRightsSkipsAccountsWithRows() {
    TfrmQMADUserMain& w = window_->w();
    // An account whose name the 8-bit key column cannot hold ("ł").
    const QString polish = QStringLiteral("revłukasz");
    // Deletes any user of that name before creating it, so a run that stopped halfway does not
    // block the create. The scope guard deletes the user again when the function exits.
    domain_.sambaTool({QStringLiteral("user"), QStringLiteral("delete"), polish}, true);
    QVERIFY(domain_.sambaTool({QStringLiteral("user"), QStringLiteral("create"), polish,
                               QStringLiteral("Ł4kasz!Passw0rd")}));
    const auto removeUser = qScopeGuard([&] {
        domain_.sambaTool({QStringLiteral("user"), QStringLiteral("delete"), polish}, true);
    });
    // As in the revoke test, the first pass cancels the copy and the second saves it. Each pass
    // copies alice's Morvik line to five typed names.
    for (const bool save : {false, true}) {
        auto review = openReview();
        selectRow(review->tvLines, shownRow(review->tvLines, "CLINIC\\alice", "Morvik"));
        qmad::testsupport::ModalAnswerer answer;
        answer.act([&polish](QWidget* dialog) {
            auto* accounts = dialog->findChild<QPlainTextEdit*>(QStringLiteral("memAccounts"));
            QVERIFY(accounts);
            QTest::keyClicks(accounts, QStringLiteral("bob"));
            QTest::keyClick(accounts, Qt::Key_Return);
            QTest::keyClicks(accounts, QStringLiteral("vårdteam"));
            QTest::keyClick(accounts, Qt::Key_Return);
            QTest::keyClicks(accounts, QStringLiteral("Åsa"));
            QTest::keyClick(accounts, Qt::Key_Return);
            // insertPlainText puts the text in directly, where keyClicks would type it key by key.
            accounts->insertPlainText(polish);  // pasted: no key types "ł" here
            QTest::keyClick(accounts, Qt::Key_Return);
            QTest::keyClicks(accounts, QStringLiteral("nobody.here"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOk")),
                              Qt::LeftButton);
        });
        // Set up for the second modal window, the report that follows the copy dialog.
        answer.pressOk();
        QTest::mouseClick(review->btnCopy, Qt::LeftButton);
        // Two modal windows must appear: the copy dialog and the report.
        QCOMPARE(answer.seen().size(), 2);
        const QString report = shown(answer.seen()[1].text);
        // bob already has a Morvik row (stored as "clinic\BOB  "): named and skipped.
        QVERIFY2(report.contains(QStringLiteral("CLINIC\\bob (Morvik)")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("nobody.here finns inte i katalogen")),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("Kontot \"CLINIC\\revłukasz\" kan inte")),
                 qPrintable(report));
        // A group's key in upper case, a user's as the directory spells it.
        QVERIFY(shownRow(review->tvLines, "CLINIC\\VÅRDTEAM", "Morvik") >= 0);
        QVERIFY(shownRow(review->tvLines, "CLINIC\\åsa", "Morvik") >= 0);
        QVERIFY(w.DBGetUserADO->inTransaction());
        QCOMPARE(rowsInDb("QUILLMORADACCESS", "CLINIC\\åsa"), 0);  // not committed
        review.reset();
        window_->answering(
            [&] { QTest::mouseClick(save ? w.BitBtn5 : w.BitBtn7, Qt::LeftButton); });
        QCOMPARE(rowsInDb("QUILLMORADACCESS", "CLINIC\\åsa"), save ? 1 : 0);
        QCOMPARE(rowsInDb("QUILLMORADACCESS", "CLINIC\\VÅRDTEAM"), save ? 1 : 0);
        // No row may appear with '?' in place of the character, which shows the account was
        // refused and not stored in a changed form.
        QCOMPARE(rowsInDb("QUILLMORADACCESS", "CLINIC\\rev?ukasz"), 0);
    }
    // Only bob's own row ("clinic\BOB  " is the same key under the server's collation).
    QCOMPARE(rowsInDb("QUILLMORADACCESS", "CLINIC\\bob"), 1);
    // Every column of alice's row.
    QCOMPARE(window_->server().rows(kDb,
                                    "SELECT QMUSERTYPE, QMWRITEACCESS, QMSIGNRIGHTS, "
                                    "DELETEDICOMDIR FROM QUILLMORADACCESS "
                                    "WHERE ADUSERORGROUPNAME = 'CLINIC\\åsa'"),
             (QList<QVariantList>{{"Ordinary", "T", "F", "T"}}));
    // A right alice's row leaves NULL stays NULL in the copy, not an empty text.
    QStringList storedTypes;
    // Builds one typeof(column) call for each column in kFlagColumns, so that a NULL can be told
    // apart from an empty text.
    for (const char* column : qmad::review::kFlagColumns)
        storedTypes << QStringLiteral("typeof(%1)").arg(QLatin1String(column));
    // Only %1 is filled here, with the typeof list; %2 stays in the text for the later .arg(key).
    // For example, typesOf.arg("CLINIC\\alice") fills in alice's key.
    const QString typesOf = QStringLiteral(
                                "SELECT %1 FROM QUILLMORADACCESS "
                                "WHERE ADUSERORGROUPNAME = '%2'")
                                .arg(storedTypes.join(", "));
    const QList<QVariantList> aliceTypes =
        window_->server().rows(kDb, typesOf.arg("CLINIC\\alice"));
    // Alice's row must hold at least one NULL among these columns, or the comparison after it
    // would prove nothing.
    QVERIFY(!aliceTypes.isEmpty() && aliceTypes[0].contains(QVariant("null")));
    QCOMPARE(window_->server().rows(kDb, typesOf.arg("CLINIC\\åsa")), aliceTypes);
}

// Compares two searches over the same listing. The first is unfiltered (false) and is used to pick
// out the entries whose accounts have a Morvik row. The second (true) must return exactly those
// entries, from one directory search.
void tst_AccessReview::accountTreeAsksOnlyForAccountsWithRows() {
    TfrmQMADUserMain& w = window_->w();
    // Morvik: what the whole listing shows of the accounts with rows, image and tag included.
    QTest::keyClick(w.ComboBox3, 'M');
    QCOMPARE(w.ComboBox3->currentIndex(), 0);
    const QStringList listing = window_->search(QString(), false);
    QVERIFY2(listing.isEmpty(), qPrintable(listing.join(" | ")));
    const QStringList keys = [&] {
        QStringList k;
        for (const QVariantList& row :
             window_->server().rows(kDb, "SELECT ADUSERORGROUPNAME FROM QUILLMORADACCESS"))
            k << qmad::directory::RightsKeySet::normalized(row.value(0).toString());
        return k;
    }();
    QList<DomainWindow::Entry> expected;
    for (const DomainWindow::Entry& e : window_->entries()) {
        // The account name is the text before ": ". For example, "carol: Carol Disabled" gives the
        // NetBIOS name, a backslash, and then "carol".
        const QString key = domain_.netbiosName() + "\\" + e.text.left(e.text.indexOf(": "));
        if (keys.contains(qmad::directory::RightsKeySet::normalized(key)))
            expected << e;
    }
    QVERIFY(expected.size() >= 6);  // alice, bob, carol, dave, erin, revfrank (+ copies)

    const auto before = qmad::adsi::ADsStatistics();
    QCOMPARE(window_->search(QString(), true), QStringList());
    const auto after = qmad::adsi::ADsStatistics();
    QList<DomainWindow::Entry> filtered = window_->entries();
    const auto byText = [](const DomainWindow::Entry& a, const DomainWindow::Entry& b) {
        return a.text < b.text;
    };
    // Both lists are sorted by text, so the comparison does not depend on the order in which the
    // entries came back.
    std::sort(expected.begin(), expected.end(), byText);
    std::sort(filtered.begin(), filtered.end(), byText);
    QCOMPARE(filtered, expected);
    // One search for all of them, not a walk of the domain's thousands of accounts.
    QCOMPARE(after.searches - before.searches, 1);
    // No more directory entries may be read than there are fixture rows, plus two.
    QVERIFY(after.entries - before.entries <= qint64(std::size(kRows)) + 2);
    QCOMPARE(after.binds - before.binds, 0);

    // The search text narrows the same way.
    QCOMPARE(window_->search(QStringLiteral("car"), true), QStringList());
    QCOMPARE(window_->entryTexts(), QStringList{"carol: Carol Disabled"});
}

// A run that writes its report ends with code 1 in these rows, and a refused run ends with 2.
// lines counts the CSV lines including the header, or is -1 where an error is expected. error is
// the text the error message must contain; when it is empty, any message passes.
void tst_AccessReview::commandLineReport_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("lines");       // CSV lines with the header; -1: an error
    QTest::addColumn<QString>("dbUser");  // the settings file's [DBUser] section
    QTest::addColumn<QString>("error");   // what the error names
    // The fixture's rows and the two that copyRightsSkipsAccountsWithRows saved.
    QTest::newRow("problems") << QStringList{} << 1 << 1 + int(std::size(kRows)) + 2 << ""
                              << "";
    QTest::newRow("only problems") << QStringList{"--only-problems"} << 1 << 1 + 4 << ""
                                   << "";
    QTest::newRow("password from standard input")
        << QStringList{"--only-problems", "--sql-user", "sa", "--password-file", "-"} << 1 << 1 + 4
        << ""
        << "";
    QTest::newRow("no such domain") << QStringList{"--domain", "NOWHERE"} << 2 << -1 << ""
                                    << "";
    QTest::newRow("no such database") << QStringList{"--database", "MISSING"} << 2 << -1 << ""
                                      << "";
    // A bare argument such as "secret" must be refused, as the row's name says.
    QTest::newRow("password on the command line") << QStringList{"secret"} << 2 << -1 << ""
                                                  << "";
    // The SQL Server session is protected as the settings say: a CA file that is not there
    // refuses the connection before anything is sent.
    const QString missingCa = files_.filePath(QStringLiteral("missing-ca.pem"));
    QTest::newRow("SQL Server CA file from the settings")
        << QStringList{"--server", "127.0.0.1,1"} << 2 << -1 << "CAFile=" + missingCa << missingCa;
}

// Writes a settings file holding the directory section and, when the row gives one, a [DBUser]
// section. The previous CSV is removed so that an old file is never read back. The rows' own
// options are appended after the common ones.
void tst_AccessReview::commandLineReport() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, lines);
    QFETCH(QString, dbUser);
    QFETCH(QString, error);
    const QString settings = files_.filePath(QStringLiteral("review.ini"));
    QFile ini(settings);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(domain_.directorySection().toUtf8());
    if (!dbUser.isEmpty())
        ini.write(("\n[DBUser]\n" + dbUser + "\n").toUtf8());
    ini.close();
    const QString csv = files_.filePath(QStringLiteral("report.csv"));
    QFile::remove(csv);
    QStringList all{"--server",   window_->server().folder(),
                    "--database", kDb,
                    "--domain",   domain_.netbiosName(),
                    "--settings", settings,
                    "--csv",      csv};
    all << arguments;  // a later option wins
    QProcess report;
    report.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qmad-review"), all);
    QVERIFY(report.waitForStarted());
    // The password line is written for every row, but only rows given --password-file - read it.
    // Closing the channel then ends the program's standard input.
    report.write("pw\n");
    report.closeWriteChannel();
    QVERIFY(report.waitForFinished(60000));
    const QString err = QString::fromUtf8(report.readAllStandardError());
    QVERIFY2(report.exitCode() == exitCode, qPrintable(err));
    // Error rows only check standard error, which must begin with the tool's name, and nothing
    // else.
    if (lines < 0) {
        QVERIFY2(err.startsWith(QStringLiteral("qmad-review: ")), qPrintable(err));
        QVERIFY2(err.contains(error), qPrintable(err));
        return;
    }
    const QStringList out =
        QString::fromUtf8(report.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Standard output repeats each CSV line and adds a summary line, which starts with "# ".
    QCOMPARE(out.size(), lines + 1);  // and the summary
    QVERIFY(out.last().startsWith(QStringLiteral("# ")));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // mid(3) skips the file's three-byte prefix. Each CSV line, the header included, ends in CRLF,
    // so counting CRLF counts the lines.
    QCOMPARE(QString::fromUtf8(file.readAll().mid(3)).count(QStringLiteral("\r\n")), lines);
}

// No server answers for the domain NOWHERE, so the lookup for its one row fails. The review must
// say so in a message box, report complete() as false, and mark its status.
void tst_AccessReview::directoryFailureMarksTheReviewIncomplete() {
    TfrmQMADUserMain& w = window_->w();
    qmad::review::ReviewContext context;
    context.connection = w.DBGetUserADO;
    // A domain no server answers for, with a row of its own.
    context.domain = QStringLiteral("NOWHERE");
    // Through the tool's own connection: its open transaction holds the file.
    qmad::db::DbQuery insert(w.DBGetUserADO);
    insert.setSql(
        {"INSERT INTO QUILLMORLM32ADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
         "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('NOWHERE\\someone', 'Ordinary', 'F', 'F')"});
    insert.execSQL();
    TfrmAccessReview review(context, &w);
    review.show();
    qmad::testsupport::ModalAnswerer answer;
    // The answer is set up before FormShow, because FormShow raises the warning modally.
    answer.pressOk();
    review.FormShow();
    QCOMPARE(answer.seen().size(), 1);
    QVERIFY(
        answer.seen()[0].text.startsWith(QStringLiteral("Rättighetsöversikten är ofullständig!")));
    QVERIFY(!review.review().complete());
    QVERIFY(review.lblStatus->text().startsWith(QStringLiteral("OFULLSTÄNDIG")));
    // BitBtn7, the button the revoke test uses to drop pending work, is clicked so that the
    // NOWHERE row inserted in the open transaction is not kept.
    window_->answering([&] { QTest::mouseClick(w.BitBtn7, Qt::LeftButton); });
}

// QTEST_MAIN creates the application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(tst_AccessReview)
#include "tst_AccessReview.moc"
