// The access review as evidence, against the test domain controller: keys name the domain by
// either of its names; an account the directory could not judge is "Okänd" and makes the
// review incomplete wherever it is shown (window, chart, CSV, PDF, qmad-review); a paused
// controller keeps the window painted and "Stoppa" ends the wait; the menu item follows the
// login; the summary and results reach a screen reader; and the copy compares keys as the
// rights tables do.
#include <sys/types.h>
#include <unistd.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <thread>

#include "ADHelper.h"
#include "DomainWindow.h"
#include "ModalAnswerer.h"
#include "ProductTables.h"
#include "ReviewTable.h"
#include "SearchProgress.h"
#include "ShownReviewRow.h"
#include "TestController.h"
#include "TestDomain.h"
#include "Uaccessreview.h"

using qmad::directory::SearchProgress;
using qmad::review::TfrmAccessReview;
using qmad::testsupport::ModalAnswerer;

namespace {

#define kDb DomainWindow::kDatabase

// One rights row that loggedIn inserts, and the state the review must show for it. The key is
// stored exactly as written, trailing blanks and case included. The product is the column that
// shownRow matches on, next to the key.
struct Row {
    const char* key;
    const char* table;
    const char* product;
    const char* state;  // as the review shows it, logged in by either name
};
// The domain named both ways, in any case, with trailing blanks; and two keys of other
// domains, one of them a name that only starts like the domain's.
const Row kRows[] = {
    {"CLINIC\\alice", "QUILLMORADACCESS", "Morvik", "Aktiv"},
    {"clinic.test\\carol", "QUILLMORADACCESS", "Morvik", "Inaktiverad"},
    {"CLINIC\\dave", "QUILLMORTS32ADACCESS", "Tessel32", "Låst"},
    {"Clinic.Test\\erin  ", "QUILLMORYVADACCESS", "Ylva", "Utgången"},
    {"CLINIC.TEST\\gone.user", "QUILLMORADACCESS", "Morvik", "Finns inte i katalogen"},
    {"clinic\\BOB  ", "QUILLMORADACCESS", "Morvik", "Aktiv"},
    {"CLINIC\\bob", "QUILLMORTS32ADACCESS", "Tessel32", "Aktiv"},
    {"CLINIC\\CLINIC UNIVERSAL", "QUILLMORTS32ADACCESS", "Tessel32", "Aktiv"},
    {"clinic.test\\CLINIC LOCAL ADMINS", "QUILLMORYVADACCESS", "Ylva", "Aktiv"},
    {"OTHERDOM\\alice", "QUILLMORADACCESS", "Morvik", "Annan domän"},
    {"CLINIC.TESTING\\alice", "QUILLMORADACCESS", "Morvik", "Annan domän"},
};
// The state of a line the directory could not judge. The revoke check also uses it to pick which
// line to try.
const QString kUnknown = QStringLiteral("Okänd");

using qmad::review::testing::cell;
using qmad::review::testing::shownRow;

// Looks up the shown line by key and product. When shownRow returns a negative row, this gives
// "(missing)" instead of reading the model at row -1, so the caller's QVERIFY2 fails and names the
// key.
QString stateOf(const QTableView* view, const Row& row) {
    const int r = shownRow(view, QString::fromUtf8(row.key), QString::fromUtf8(row.product));
    return r < 0 ? QStringLiteral("(missing)") : cell(view->model(), r, qmad::review::ColState);
}

// This is the text a screen reader gets as the description. It is empty when the widget has no
// accessible interface, so a comparison fails rather than crashing.
QString accessibleDescription(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Description) : QString();
}

// Runs pdftotext with -raw and "-" so the text goes to standard output, and waits up to 30
// seconds. If the tool is absent or too slow, the result is empty and any contains() check on it
// fails.
QString pdfText(const QString& path) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// exitCode stays -1 when the run times out or does not end normally, so it never equals the
// statuses 0, 1 or 2 that the tests expect. err is kept only to explain a failure.
struct Report {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// qmad-review as a scheduler runs it; `asUser` runs it as that account instead of root.
Report runReport(const QStringList& arguments, const QString& asUser = {}) {
    // qmad-review is taken from the test binary's own directory, not from PATH.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/qmad-review");
    QProcess report;
    if (asUser.isEmpty())
        report.start(program, arguments);
    else
        report.start(
            QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), asUser, QStringLiteral("--"), program} + arguments);
    // Closing stdin makes any read by the program see end of input at once instead of waiting.
    report.closeWriteChannel();
    Report r;
    // On a time-out the report comes back empty with exitCode -1.
    if (!report.waitForFinished(120000))
        return r;
    // A crash also counts as -1, because exitCode() means nothing after an abnormal exit.
    r.exitCode = report.exitStatus() == QProcess::NormalExit ? report.exitCode() : -1;
    // Empty parts are dropped, so the trailing newline adds no line. For a complete run the size
    // is then header + rows + summary, for example 1 + 11 + 1 = 13.
    r.out = QString::fromUtf8(report.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(report.readAllStandardError());
    return r;
}

// Field 0 is compared exactly, trailing blanks included, and the first matching line wins. The
// state is read from the same column index the window uses (ColState).
QString stateInReport(const QStringList& out, const QString& key) {
    for (const QString& line : out) {
        const QStringList fields = line.split(u'\t');
        if (fields.value(0) == key)
            return fields.value(qmad::review::ColState);
    }
    return QStringLiteral("(missing)");
}

}  // namespace

// QtTest runs the private slots in declaration order. initTestCase runs once before them and
// cleanup runs after each one, so window_ and the paused controller carry over between tests.
class tst_ReviewCompleteness : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sameStatesByEitherDomainName_data();
    void sameStatesByEitherDomainName();
    void commandLineByEitherDomainName();
    void summaryAndResultThroughAccessibility();
    void copyMatchesKeyWithTrailingBlanks();
    void menuItemFollowsTheLogin();
    void pausedControllerIsStopped_data();
    void pausedControllerIsStopped();
    void failedMemberCountGivesUnknownLines();
    void localAccountsWithoutShadowAccess();

private:
    // A main window on a database holding kRows, logged into the domain by `name`.
    std::unique_ptr<DomainWindow> loggedIn(const QString& name, const QString& extraIni = {});
    std::unique_ptr<TfrmAccessReview> openReview(DomainWindow& window, const QString& domain);

    TestDomain domain_;
    QTemporaryDir files_;
    std::unique_ptr<DomainWindow> window_;  // logged in by the NetBIOS name
    // Set while the controller is stopped with SIGSTOP, so that cleanup sends SIGCONT even when a
    // failed QVERIFY returned from the test early.
    bool paused_ = false;
};

// Nothing can run without the ADSI library and a valid test domain. The fixture script gets the
// connection file and must exit 0; otherwise its stderr becomes the failure text.
void tst_ReviewCompleteness::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    QProcess fixture;
    fixture.start(qEnvironmentVariable("QMAD_SOURCE_DIR") +
                      "/ActiveDirectoryUser/review/tests/review-fixture.sh",
                  {qEnvironmentVariable("QMAD_BINARY_DIR") + "/test-ad/connection.env"});
    QVERIFY(fixture.waitForFinished(120000));
    QVERIFY2(fixture.exitCode() == 0, fixture.readAllStandardError().constData());
    // Gets a Kerberos ticket as alice, which the later directory searches use.
    QVERIFY(domain_.kinit(QStringLiteral("alice"), domain_.fact("AD_ALICE_PASSWORD")));
    // The answerer of message boxes would take the progress window for one.
    SearchProgress::setShowDelay(3600 * 1000);
    // window_ is shared by the later tests. Each test that logs it in by another name, or out,
    // logs it back in by the NetBIOS name.
    window_ = loggedIn(domain_.netbiosName());
    QVERIFY(window_);
}

// Restores the process-wide settings that some tests change. pausedControllerIsStopped sets the
// show delay to 0, and a wait hook may have been installed.
void tst_ReviewCompleteness::cleanup() {
    // The shared test domain goes on as it was, whatever the test did to it.
    if (paused_)
        testad::signalController(SIGCONT);
    paused_ = false;
    SearchProgress::setShowDelay(3600 * 1000);
    qmad::adsi::ADsSetWaitHook({});
}

// extraIni is appended to the directory section, for example "Timeout=5\n". Every kRows key goes
// into its own table as an Ordinary user with write access and no signing right. The result is
// null when the database does not open or when login returns any message; an empty message list
// means the login succeeded.
std::unique_ptr<DomainWindow> tst_ReviewCompleteness::loggedIn(const QString& name,
                                                               const QString& extraIni) {
    auto window = std::make_unique<DomainWindow>(domain_.directorySection() + extraIni);
    if (!window->openDatabase())
        return {};
    for (const Row& row : kRows)
        window->server().exec(
            kDb, QStringLiteral("INSERT INTO %1 (ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, "
                                "QMSIGNRIGHTS) VALUES ('%2', 'Ordinary', 'T', 'F')")
                     .arg(QLatin1String(row.table), QString::fromUtf8(row.key)));
    const QStringList messages = window->login(name);
    if (!messages.isEmpty()) {
        qWarning("login failed: %s", qPrintable(messages.join(" | ")));
        return {};
    }
    return window;
}

// The review works on the main window's own connection, server and database. The domain is passed
// separately, so it can name the domain differently from the login. The tests read the results
// right after this returns, so the review has finished once FormShow is done.
std::unique_ptr<TfrmAccessReview> tst_ReviewCompleteness::openReview(DomainWindow& window,
                                                                     const QString& domain) {
    TfrmQMADUserMain& w = window.w();
    qmad::review::ReviewContext context;
    context.connection = w.DBGetUserADO;
    context.server = w.CurrentServer;
    context.database = w.CurrentDatabase;
    context.domain = domain;
    auto review = std::make_unique<TfrmAccessReview>(context, &w);
    review->show();
    review->FormShow();
    return review;
}

// The same expectations are checked with the review run under each of the domain's two names.
void tst_ReviewCompleteness::sameStatesByEitherDomainName_data() {
    QTest::addColumn<bool>("byDnsName");
    QTest::newRow("NetBIOS name") << false;
    QTest::newRow("DNS name") << true;
}

// The guard logs back in by the NetBIOS name even if a check fails. Of the 11 rows, 4 are
// problems: carol Inaktiverad, dave Låst, erin Utgången and gone.user Finns inte i katalogen.
// "Annan domän" does not count as a problem.
void tst_ReviewCompleteness::sameStatesByEitherDomainName() {
    QFETCH(bool, byDnsName);
    const QString name = byDnsName ? domain_.dnsName() : domain_.netbiosName();
    QCOMPARE(window_->login(name), QStringList());
    const auto loginAgain = qScopeGuard([&] { window_->login(domain_.netbiosName()); });
    auto review = openReview(*window_, name);
    QVERIFY2(review->review().complete(), qPrintable(review->review().error()));
    for (const Row& row : kRows)
        QVERIFY2(stateOf(review->tvLines, row) == QString::fromUtf8(row.state), row.key);
    // A group named by the other name still counts its members.
    const int admins =
        shownRow(review->tvLines, QStringLiteral("clinic.test\\CLINIC LOCAL ADMINS"), "Ylva");
    // The group's member count is shown the same whichever name of the domain its key uses.
    QCOMPARE(cell(review->tvLines->model(), admins, qmad::review::ColMembers), QStringLiteral("9"));
    QVERIFY(review->lblStatus->text().contains(QStringLiteral("11 rader, 4 problem")));
}

// The directory section is written to an ini file so that the command line reads the same
// directory settings as the window.
void tst_ReviewCompleteness::commandLineByEitherDomainName() {
    DomainWindow* window = window_.get();
    const QString settings = files_.filePath(QStringLiteral("names.ini"));
    QFile ini(settings);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(domain_.directorySection().toUtf8());
    ini.close();
    QList<Report> reports;
    for (const QString& name : {domain_.netbiosName(), domain_.dnsName()})
        reports << runReport({"--server", window->server().folder(), "--database", kDb, "--domain",
                              name, "--settings", settings});
    for (const Report& r : reports) {
        // With a complete review that has problems, qmad-review is expected to exit with 1.
        // Compare 2 for an incomplete review in localAccountsWithoutShadowAccess.
        QVERIFY2(r.exitCode == 1, qPrintable(r.err));
        // One header line, one line per row, one summary line: 1 + 11 + 1 = 13.
        QCOMPARE(r.out.size(), 1 + int(std::size(kRows)) + 1);
        QVERIFY2(r.out.last().startsWith(QStringLiteral("# 11 rader, 4 problem")),
                 qPrintable(r.out.last()));
        for (const Row& row : kRows)
            QVERIFY2(
                stateInReport(r.out, QString::fromUtf8(row.key)) == QString::fromUtf8(row.state),
                row.key);
    }
    // Identical output under both names, so nothing in the lines depends on which name was given.
    QCOMPARE(reports[0].out, reports[1].out);
}

// The status label's description must equal its visible text, so a screen reader hears what is
// shown.
void tst_ReviewCompleteness::summaryAndResultThroughAccessibility() {
    auto review = openReview(*window_, domain_.netbiosName());
    const QString summary = accessibleDescription(review->lblStatus);
    QCOMPARE(summary, review->lblStatus->text());
    QVERIFY2(summary.contains(QStringLiteral("11 rader, 4 problem")), qPrintable(summary));
    // The chart's bars as figures: rows and problems per product.
    const QString chart = accessibleDescription(review->chtSummary);
    // Morvik has 6 rows (alice, carol, gone.user, BOB and the two foreign alices), with problems
    // carol and gone.user. Tessel32 has dave, bob and CLINIC UNIVERSAL, with one problem, dave.
    // Ylva has erin and the admins group, with one problem, erin. Sten has no rows but is still
    // listed with zeros.
    for (const char* figures : {"Morvik: 6 rader, 2 problem", "Tessel32: 3 rader, 1 problem",
                                "Ylva: 2 rader, 1 problem", "Sten: 0 rader, 0 problem"})
        QVERIFY2(chart.contains(QLatin1String(figures)), qPrintable(chart));
    // The filter changes what is read, as it changes what is shown.
    QTest::mouseClick(review->cbOnlyProblems, Qt::LeftButton);
    // With only problems shown, Morvik drops to its 2 problem rows. The second click turns the
    // filter off again for the rest of the test.
    QVERIFY(accessibleDescription(review->chtSummary).contains(QStringLiteral("Morvik: 2 rader")));
    QCOMPARE(accessibleDescription(review->lblStatus), review->lblStatus->text());
    QTest::mouseClick(review->cbOnlyProblems, Qt::LeftButton);

    // "Effektiv åtkomst" for the selected line.
    review->tvLines->setFocus();
    review->tvLines->selectRow(
        shownRow(review->tvLines, QStringLiteral("CLINIC\\alice"), "Morvik"));
    QString result;
    ModalAnswerer answer;
    // The callback handles the one modal dialog expected. It reads the result label's accessible
    // description, then rejects the dialog so the click returns.
    answer.act([&](QWidget* dialog) {
        result = accessibleDescription(dialog->findChild<QLabel*>(QStringLiteral("lblResult")));
        qobject_cast<QDialog*>(dialog)->reject();
    });
    QTest::mouseClick(review->btnAccess, Qt::LeftButton);
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(result, QStringLiteral("Åtkomst för alice"));
}

// The rows of one account, keyed "clinic\BOB  " and "CLINIC\bob", are one account for the
// copy as for the rights tables.
void tst_ReviewCompleteness::copyMatchesKeyWithTrailingBlanks() {
    // The two rows are selected by their stored spellings: "clinic\BOB  " under Morvik and
    // "CLINIC\bob" under Tessel32.
    DomainWindow* window = window_.get();
    auto review = openReview(*window, domain_.netbiosName());
    QTableView* view = review->tvLines;
    view->setFocus();
    view->selectionModel()->clearSelection();
    for (const char* product : {"Morvik", "Tessel32"}) {
        const QString key =
            QLatin1String(product) == QLatin1String("Morvik") ? "clinic\\BOB  " : "CLINIC\\bob";
        view->selectionModel()->select(view->model()->index(shownRow(view, key, product), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QCOMPARE(view->selectionModel()->selectedRows().size(), 2);
    // Two dialogs are expected. The callback answers the first by entering the target account and
    // pressing its OK button. The second, whose text is checked, is answered with OK.
    ModalAnswerer answer;
    answer.act([](QWidget* dialog) {
        auto* accounts = dialog->findChild<QPlainTextEdit*>(QStringLiteral("memAccounts"));
        QVERIFY(accounts);
        QTest::keyClicks(accounts, QStringLiteral("revprimary"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    answer.pressOk();
    QTest::mouseClick(review->btnCopy, Qt::LeftButton);
    QCOMPARE(answer.seen().size(), 2);
    QVERIFY2(answer.seen()[1].text.startsWith(QStringLiteral("Rättigheterna kopierades")),
             qPrintable(answer.seen()[1].text));
    // Both of bob's rows, whichever spelling they were stored with.
    QVERIFY(shownRow(view, QStringLiteral("CLINIC\\revprimary"), "Morvik") >= 0);
    QVERIFY(shownRow(view, QStringLiteral("CLINIC\\revprimary"), "Tessel32") >= 0);
    // The review is destroyed before the main window's BitBtn7 is clicked, with that window's
    // dialogs answered by answering().
    review.reset();
    window->answering([&] { QTest::mouseClick(window->w().BitBtn7, Qt::LeftButton); });
}

void tst_ReviewCompleteness::menuItemFollowsTheLogin() {
    DomainWindow* window = window_.get();
    TfrmQMADUserMain& w = window->w();
    // The menu action is found by its object name as it stands.
    auto* item = w.findChild<QAction*>(QStringLiteral("Rttighetsversikt1"));
    QVERIFY(item);
    QVERIFY(item->isEnabled());
    // A refused login ends the one before it: nothing to review.
    QVERIFY(!window->login(QStringLiteral("NOWHERE")).isEmpty());
    QVERIFY(!item->isEnabled());
    // The disabled item must open nothing at all, neither the review nor a message box.
    ModalAnswerer answer;
    item->trigger();
    QCOMPARE(answer.seen().size(), 0);
    QCOMPARE(answer.unexpected(), 0);
    // Logging in again restores window_ for later tests and enables the item again.
    QCOMPARE(window->login(domain_.netbiosName()), QStringList());
    QVERIFY(item->isEnabled());
}

// The directory stops answering once the facts are read, while the groups' members are
// counted (it is paused, and the time-out is short): the user lines keep their states, the
// group lines are "Okänd", and the review is incomplete in the window, the chart, the CSV and
// the PDF; an unknown line is never revoked.
void tst_ReviewCompleteness::failedMemberCountGivesUnknownLines() {
    // This test uses its own window, with a 5-second time-out appended to the directory section.
    auto window = loggedIn(domain_.netbiosName(), QStringLiteral("Timeout=5\n"));
    QVERIFY(window);
    // The short time-out is for this test only (the directory's options are the process's).
    const auto usualOptions = qScopeGuard([&] { window_->login(domain_.netbiosName()); });
    {
        // Just now asked: the connection is fresh, so the next searches are the review's own.
        ModalAnswerer unexpectedMessage;
        // Any dialog during the warm-up counts as unexpected. The warm-up review must be complete,
        // or its error is shown.
        const auto warmUp = openReview(*window, domain_.netbiosName());
        QVERIFY2(warmUp->review().complete(), qPrintable(warmUp->review().error()));
    }
    // The count of directory searches so far. The watcher stops the controller once two more have
    // started.
    const qint64 before = qmad::adsi::ADsStatistics().searches;
    const pid_t controller = testad::controllerGroup();
    // kill with -pid signals a process group. A value of 0 or 1 would instead hit the test's own
    // group or every process it may signal.
    QVERIFY(controller > 1);
    testad::startWatchdog(SIGSTOP);
    std::atomic<bool> done{false};
    std::atomic<bool> paused{false};
    // The watcher spins until the review has made two searches past the baseline, then stops the
    // controller's whole process group. done lets it give up without pausing if the review ends
    // first.
    std::thread watcher([&] {
        // The facts take one search; the members' questions come after it.
        while (!done && qmad::adsi::ADsStatistics().searches < before + 2)
            std::this_thread::yield();
        if (!done)
            paused = ::kill(-controller, SIGSTOP) == 0;
    });
    std::unique_ptr<TfrmAccessReview> review;
    QList<qmad::testsupport::SeenDialog> messages;
    {
        ModalAnswerer message;
        message.pressOk();
        review = openReview(*window, domain_.netbiosName());
        messages = message.seen();
    }
    // The thread is joined before any check can return, because it holds references to these
    // locals.
    done = true;
    watcher.join();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].text.startsWith(QStringLiteral("Rättighetsöversikten är ofullständig!")));
    // paused_ is set before the controller is resumed, so cleanup still sends SIGCONT if the
    // QVERIFY fails.
    paused_ = paused;
    QVERIFY(paused_);
    testad::signalController(SIGCONT);
    paused_ = false;

    const qmad::review::AccessReview& result = review->review();
    QVERIFY(!result.complete());
    QVERIFY(!result.stopped());
    int unknownGroups = 0;
    for (const Row& row : kRows) {
        const QString state = stateOf(review->tvLines, row);
        // Only the two group keys have "CLINIC " followed by a space; user keys have a backslash
        // after the domain.
        const bool group = QString::fromUtf8(row.key).contains(QStringLiteral("CLINIC "));
        if (group) {
            // A group may still be judged if the pause came after its count, so each group may be
            // either state, but at least one must be unknown.
            QVERIFY2(state == kUnknown || state == QString::fromUtf8(row.state), row.key);
            unknownGroups += state == kUnknown;
        } else {
            QVERIFY2(state == QString::fromUtf8(row.state), row.key);
        }
    }
    QVERIFY(unknownGroups >= 1);
    // Neither a problem nor in order.
    QVERIFY(review->lblStatus->text().startsWith(QStringLiteral("OFULLSTÄNDIG: ")));
    // With both groups unknown, for example, the label contains "11 rader, 4 problem, 2 okända".
    QVERIFY2(review->lblStatus->text().contains(
                 QStringLiteral("11 rader, 4 problem, %1 okända").arg(unknownGroups)),
             qPrintable(review->lblStatus->text()));
    QVERIFY(accessibleDescription(review->chtSummary).startsWith(QStringLiteral("OFULLSTÄNDIG")));
    QCOMPARE(review->chtSummary->chart()->title(), QStringLiteral("Ofullständig översikt"));

    // The exports say so too, even of a view that shows no unknown line.
    QTest::mouseClick(review->cbOnlyProblems, Qt::LeftButton);
    const QString csv = files_.filePath(QStringLiteral("incomplete.csv"));
    const QString pdf = files_.filePath(QStringLiteral("incomplete.pdf"));
    // Replacing the file chooser avoids a modal dialog. The caption decides which of the two paths
    // is returned.
    review->chooseSaveFile = [&](const QString& caption, const QString&) {
        return caption.contains(QStringLiteral("CSV")) ? csv : pdf;
    };
    QTest::mouseClick(review->btnCsv, Qt::LeftButton);
    QTest::mouseClick(review->btnPdf, Qt::LeftButton);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first three bytes are dropped before decoding, and lines are split on CRLF.
    const QStringList csvLines =
        QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(csvLines.value(0).startsWith(QStringLiteral("OFULLSTÄNDIG: ")),
             qPrintable(csvLines.value(0)));
    QCOMPARE(csvLines.value(1).split(u';'), qmad::review::reviewHeaders());
    // The marker line, the header line, and the 4 problem rows the filter leaves.
    QCOMPARE(csvLines.size(), 2 + 4);
    QVERIFY(pdfText(pdf).contains(QStringLiteral("OFULLSTÄNDIG")));
    // The filter is turned off again so every line, unknown ones included, can be found below.
    QTest::mouseClick(review->cbOnlyProblems, Qt::LeftButton);

    // An unknown line is not offered for revoke.
    for (const Row& row : kRows) {
        const int r =
            shownRow(review->tvLines, QString::fromUtf8(row.key), QString::fromUtf8(row.product));
        // Only the first unknown line is tried; the break ends the loop after it.
        if (cell(review->tvLines->model(), r, qmad::review::ColState) != kUnknown)
            continue;
        review->tvLines->setFocus();
        review->tvLines->selectRow(r);
        ModalAnswerer answer;
        answer.pressOk();
        QTest::mouseClick(review->btnRevoke, Qt::LeftButton);
        QCOMPARE(answer.seen().size(), 1);
        QVERIFY2(answer.seen()[0].text.contains(QStringLiteral("okänd")),
                 qPrintable(answer.seen()[0].text));
        // The refusal leaves the row in its rights table: one row with that key, as loggedIn
        // inserted it.
        QCOMPARE(
            window->server()
                .queryScalar(kDb, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE "
                                                 "ADUSERORGROUPNAME = '%2'")
                                      .arg(QLatin1String(row.table), QString::fromUtf8(row.key)))
                .toInt(),
            1);
        break;
    }
}

void tst_ReviewCompleteness::pausedControllerIsStopped_data() {
    // effectiveAccess chooses between the btnAccess dialog and the review from the menu. escape
    // chooses Esc over the Stoppa button.
    QTest::addColumn<bool>("effectiveAccess");
    QTest::addColumn<bool>("escape");
    QTest::newRow("review, Stoppa") << false << false;
    QTest::newRow("review, Esc") << false << true;
    QTest::newRow("Effektiv åtkomst, Stoppa") << true << false;
}

// "Rättighetsöversikt..." (or "Effektiv åtkomst...") while the controller is paused: the
// window keeps painting, the progress window comes, "Stoppa" or Esc end the wait within half
// a second, and what shows says it is incomplete, without a message box.
void tst_ReviewCompleteness::pausedControllerIsStopped() {
    QFETCH(bool, effectiveAccess);
    QFETCH(bool, escape);
    DomainWindow* window = window_.get();
    TfrmQMADUserMain& w = window->w();
    std::unique_ptr<TfrmAccessReview> review;
    // For the access case, the review is opened while the controller still runs, and alice's line
    // is selected for btnAccess.
    if (effectiveAccess) {
        ModalAnswerer unexpectedMessage;
        review = openReview(*window, domain_.netbiosName());
        QVERIFY2(unexpectedMessage.unexpected() == 0, qPrintable(review->review().error()));
        review->tvLines->setFocus();
        review->tvLines->selectRow(
            shownRow(review->tvLines, QStringLiteral("CLINIC\\alice"), "Morvik"));
    }
    // With no delay, the progress window appears at once and is the first modal the answerer sees.
    SearchProgress::setShowDelay(0);
    paused_ = testad::signalController(SIGSTOP);
    QVERIFY(paused_);

    // The ticker counts event-loop turns every 20 ms while the controller is paused. At least 10
    // means the loop kept running for about 200 ms or more.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    QElapsedTimer sinceStop;
    QString progressTitle, shownStatus, shownResult;
    QStringList states;
    ModalAnswerer answer;
    // The first callback gets the progress window. It starts the ticker and, 1200 ms later, starts
    // sinceStop and then presses Esc or Stoppa.
    answer.act([&](QWidget* progress) {
        progressTitle = progress->windowTitle();
        ticker.start();
        QTimer::singleShot(1200, progress, [&, progress] {
            sinceStop.start();
            if (escape)
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("StopButton")),
                                  Qt::LeftButton);
        });
    });
    qint64 afterStop = -1;
    // The second callback gets the dialog shown after the stop. It records the time since the stop
    // and reads whichever of the label and the table that dialog has, because the two cases show
    // different dialogs.
    answer.act([&](QWidget* dialog) {
        afterStop = sinceStop.isValid() ? sinceStop.elapsed() : -1;
        if (auto* status = dialog->findChild<QLabel*>(QStringLiteral("lblStatus")))
            shownStatus = status->text();
        if (auto* result = dialog->findChild<QLabel*>(QStringLiteral("lblResult")))
            shownResult = result->text();
        if (auto* view = dialog->findChild<QTableView*>(QStringLiteral("tvLines")))
            for (const Row& row : kRows)
                states << stateOf(view, row);
        qobject_cast<QDialog*>(dialog)->reject();
    });
    // The click or trigger returns only after both dialogs have been answered, so the ticker can
    // be stopped here.
    if (effectiveAccess)
        QTest::mouseClick(review->btnAccess, Qt::LeftButton);
    else
        w.findChild<QAction*>(QStringLiteral("Rttighetsversikt1"))->trigger();
    ticker.stop();

    QCOMPARE(answer.seen().size(), 2);  // the progress window and the review's own
    QCOMPARE(answer.unexpected(), 0);   // no message
    // -1 means the stop never happened. Otherwise the dialog had to come within 500 ms of it.
    QVERIFY2(afterStop >= 0 && afterStop < 500, qPrintable(QString::number(afterStop)));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    if (effectiveAccess) {
        QCOMPARE(progressTitle, QStringLiteral("Effektiv åtkomst"));
        QCOMPARE(shownResult, QStringLiteral("Ofullständigt: stoppad innan katalogen hade svarat"));
        return;
    }
    QCOMPARE(progressTitle, QStringLiteral("Rättighetsöversikt"));
    QVERIFY2(shownStatus.startsWith(QStringLiteral("OFULLSTÄNDIG: Stoppad")),
             qPrintable(shownStatus));
    // After a stop, only the foreign-domain lines keep their state. Every other line, user or
    // group, is unknown.
    QCOMPARE(states.size(), int(std::size(kRows)));
    for (int i = 0; i < states.size(); ++i)
        QVERIFY2(states[i] == (QString::fromUtf8(kRows[i].state) == QStringLiteral("Annan domän")
                                   ? QString::fromUtf8(kRows[i].state)
                                   : kUnknown),
                 kRows[i].key);
}

// This machine's accounts read by a user without access to the shadow database: their
// lock and expiry are not known, so their lines are "Okänd" and the report is incomplete
// (status 2, the summary and the CSV's first line say so). Run by root, the same rows are
// judged.
void tst_ReviewCompleteness::localAccountsWithoutShadowAccess() {
    // runReport needs root to run the report through runuser as another account.
    if (::geteuid() != 0)
        QSKIP("runs the report as another user: needs root");
    qmad::testsupport::TestServer local;
    const QString db = QStringLiteral("LOCALREVIEW");
    local.createEmptyDatabase(db);
    // An empty rights table is created for every product, so the report finds all the tables it
    // reads.
    for (int p = 0; p < qmad::rights::kProductCount; ++p)
        local.exec(db, QStringLiteral("CREATE TABLE %1 (ADUSERORGROUPNAME varchar(128) NOT NULL, "
                                      "QMUSERTYPE varchar(50), QMWRITEACCESS char(1), "
                                      "QMSIGNRIGHTS char(1))")
                           .arg(qmad::rights::rightsTableOf(p)));
    // Using the host name as the domain makes the keys name this machine's own accounts.
    const QString host = QSysInfo::machineHostName();
    const QString rootKey = host + QStringLiteral("\\root");
    const QString missingKey = host + QStringLiteral("\\no.such.account");
    for (const QString& key : {rootKey, missingKey})
        local.exec(db, QStringLiteral("INSERT INTO QUILLMORADACCESS VALUES ('%1', 'Ordinary', "
                                      "'T', 'F')")
                           .arg(key));
    // The folder and the database file are opened to every account so that nobody can read them.
    // The database file does not get the execute bits.
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(local.folder(), everyone));
    QVERIFY(QFile::setPermissions(
        local.databasePath(db), everyone & ~QFile::ExeOwner & ~QFile::ExeGroup & ~QFile::ExeOther));
    const QString settings = local.folder() + QStringLiteral("/journal.ini");
    QFile ini(settings);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Directory]\n");
    ini.close();
    // The settings file only names the Directory section, and others may read it but not write it.
    QVERIFY(QFile::setPermissions(
        settings, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString csv = local.folder() + QStringLiteral("/local.csv");
    const QStringList arguments{"--server", local.folder(), "--database", db,      "--domain",
                                host,       "--settings",   settings,     "--csv", csv};

    // As root the lines are judged. 0 or 1 are both accepted, but the summary must not be marked
    // incomplete. The CSV is removed so the second run writes it fresh.
    const Report judged = runReport(arguments);
    QVERIFY2(judged.exitCode == 0 || judged.exitCode == 1, qPrintable(judged.err));
    QVERIFY(stateInReport(judged.out, rootKey) != kUnknown);
    QVERIFY(!judged.out.value(judged.out.size() - 1).contains(QStringLiteral("OFULLSTÄNDIG")));
    QFile::remove(csv);

    // As nobody, root's lock and expiry are unknown while the missing account is still found
    // missing. That gives 2 rows, 1 problem and 1 unknown, with status 2.
    const Report unknown = runReport(arguments, QStringLiteral("nobody"));
    QVERIFY2(unknown.exitCode == 2, qPrintable(unknown.err));
    QCOMPARE(stateInReport(unknown.out, rootKey), kUnknown);
    QCOMPARE(stateInReport(unknown.out, missingKey), QStringLiteral("Finns inte i katalogen"));
    QVERIFY2(unknown.out.value(unknown.out.size() - 1)
                 .startsWith(QStringLiteral("# OFULLSTÄNDIG: 1 rader med okänd status")),
             qPrintable(unknown.out.join(u'\n')));
    QVERIFY(unknown.out.last().contains(QStringLiteral("2 rader, 1 problem, 1 okända")));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first three bytes are skipped before the CSV's first line is checked for the marker.
    QVERIFY(QString::fromUtf8(file.readAll().mid(3)).startsWith(QStringLiteral("OFULLSTÄNDIG: ")));
}

// QTEST_MAIN creates the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(tst_ReviewCompleteness)
#include "tst_ReviewCompleteness.moc"
