// The window against a domain controller that stalls or dies in the middle of an action:
// the test domain's samba is paused (SIGSTOP to its process group) or killed (SIGKILL, then
// started again with its data) while "Logga in", "Sök" or the test window's user listing
// waits for it. The window keeps painting, "Stoppa" ends the action within half a second
// and keeps what was listed, and a listing the controller ends says once that it is
// incomplete.
#include <sys/types.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <functional>

#include "ADHelper.h"
#include "CoverPanel.h"
#include "DomainWindow.h"
#include "ModalAnswerer.h"
#include "SearchProgress.h"
#include "TestController.h"
#include "TestDomain.h"
#include "Utestaduser.h"

using qmad::directory::SearchProgress;
using qmad::testsupport::ModalAnswerer;

namespace {

const QString kIncompletePrefix = QStringLiteral("Listan är ofullständig: ");

using testad::restartController;
using testad::signalController;

QString shownText(const qmad::testsupport::SeenDialog& seen) {
    return QString(seen.text).replace(u'\r', u'\n');
}

QString swedishCount(int n) {
    return QLocale(QLocale::Swedish).toString(n);
}

// The line beside a list that says it is not the whole answer; null when it is hidden.
const QLabel* shownLine(const QWidget* window, const char* name) {
    const auto* line = window->findChild<QLabel*>(QLatin1String(name));
    return line && line->isVisible() ? line : nullptr;
}

QPushButton* stopButtonOf(QWidget* dialog) {
    return dialog->findChild<QPushButton*>(QStringLiteral("StopButton"));
}

}  // namespace

class tst_StalledController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pausedLoginIsStopped();
    void pausedSearchIsStopped_data();
    void pausedSearchIsStopped();
    void pausedTestWindowListingIsStopped();
    void pausedRightsFilterSearchIsStopped();
    void pausedTestWindowRetrievalIsStopped();
    void killedSearchSaysIncomplete();
    void killedTestWindowListingSaysIncomplete();
    void killedTestWindowRetrievalSaysGroupsIncomplete();

private:
    std::unique_ptr<DomainWindow> loggedIn();
    // Fills the test window's domain, alice's login and her line in the user list.
    void chooseAlice(TfrmTestAdUser& t) const;
    // While the controller is paused: counts timer ticks (the window's event loop runs) and
    // presses "Stoppa" (or Esc) after a while, noting when.
    void stopLater(QWidget* dialog, bool escape = false);
    // Clicks `button` with the controller paused, and presses "Stoppa" (or Esc) in the progress
    // window a moment later. With `pauseOnRowsOf`, the controller is paused only once the first
    // rows of that model (asked for when the progress window shows) arrive.
    struct StoppedAction {
        QString title;          // the progress window's
        qint64 afterStop = -1;  // how long the action went on after "Stoppa" (-1: never pressed)
        int dialogs = 0;        // modal windows shown, the progress window included
        int unexpected = 0;
        int rowsWhenPaused = -1;  // with pauseOnRowsOf
    };
    StoppedAction clickWhilePaused(QAbstractButton* button,
                                   const std::function<QAbstractItemModel*()>& pauseOnRowsOf = {},
                                   bool escape = false);
    // Kills the controller when the first rows reach the model (asked for once the progress
    // dialog shows), then presses OK on the message that follows.
    void killOnFirstRows(ModalAnswerer& answer, const std::function<QAbstractItemModel*()>& model);

    TestDomain domain_;
    bool paused_ = false;
    bool killed_ = false;
    QMetaObject::Connection killer_;
    int ticksWhilePaused_ = 0;
    QElapsedTimer sinceStop_;
    QTimer ticker_;
};

void tst_StalledController::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    QVERIFY(testad::controllerGroup() > 1);
    QVERIFY(domain_.kinit(QStringLiteral("alice"), domain_.fact("AD_ALICE_PASSWORD")));
    ticker_.setInterval(20);
    connect(&ticker_, &QTimer::timeout, this, [this] { ++ticksWhilePaused_; });
}

void tst_StalledController::init() {
    paused_ = killed_ = false;
    ticksWhilePaused_ = 0;
    sinceStop_.invalidate();
    // The progress window at once; the tree refreshed for every object, so the controller
    // can be stopped right after the first entries arrive.
    SearchProgress::setShowDelay(0);
    SearchProgress::setTickInterval(0);
}

void tst_StalledController::cleanup() {
    ticker_.stop();
    // The shared test domain goes on as it was, whatever the test did to it.
    if (paused_)
        testad::signalController(SIGCONT);
    if (killed_)
        QVERIFY(restartController());
    SearchProgress::setShowDelay(3600 * 1000);
    SearchProgress::setTickInterval(50);
}

void tst_StalledController::chooseAlice(TfrmTestAdUser& t) const {
    t.Edit1->setText(domain_.netbiosName());
    t.Edit3->setText(QStringLiteral("alice"));
    t.Edit4->setText(domain_.fact("AD_ALICE_PASSWORD"));
    t.ComboBox1->addItem(QStringLiteral("alice: Alice Andersson"));
}

std::unique_ptr<DomainWindow> tst_StalledController::loggedIn() {
    SearchProgress::setShowDelay(3600 * 1000);
    auto window = std::make_unique<DomainWindow>(domain_.directorySection());
    if (!window->openDatabase())
        return {};
    const QStringList messages = window->login(domain_.netbiosName());
    SearchProgress::setShowDelay(0);
    if (!messages.isEmpty()) {
        qWarning("login failed: %s", qPrintable(messages.join(" | ")));
        return {};
    }
    return window;
}

void tst_StalledController::stopLater(QWidget* dialog, bool escape) {
    ticker_.start();
    QTimer::singleShot(1200, dialog, [this, dialog, escape] {
        sinceStop_.start();
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (QPushButton* stop = stopButtonOf(dialog))
            QTest::mouseClick(stop, Qt::LeftButton);
    });
}

tst_StalledController::StoppedAction tst_StalledController::clickWhilePaused(
    QAbstractButton* button, const std::function<QAbstractItemModel*()>& pauseOnRowsOf,
    bool escape) {
    StoppedAction run;
    if (!pauseOnRowsOf) {
        paused_ = testad::signalController(SIGSTOP);
        if (!paused_)
            return run;
    }
    QMetaObject::Connection pauser;
    ModalAnswerer answer;
    answer.act([&](QWidget* dialog) {
        run.title = dialog->windowTitle();
        if (!pauseOnRowsOf) {
            stopLater(dialog, escape);
            return;
        }
        QAbstractItemModel* model = pauseOnRowsOf();
        pauser = connect(model, &QAbstractItemModel::rowsInserted, dialog, [&, model, dialog] {
            QObject::disconnect(pauser);
            run.rowsWhenPaused = model->rowCount();
            paused_ = testad::signalController(SIGSTOP);
            stopLater(dialog, escape);
        });
    });
    QTest::mouseClick(button, Qt::LeftButton);
    run.afterStop = sinceStop_.isValid() ? sinceStop_.elapsed() : -1;
    run.dialogs = static_cast<int>(answer.seen().size());
    run.unexpected = answer.unexpected();
    return run;
}

void tst_StalledController::pausedLoginIsStopped() {
    SearchProgress::setShowDelay(3600 * 1000);
    DomainWindow window(domain_.directorySection());
    QVERIFY(window.openDatabase());
    TfrmQMADUserMain& w = window.w();
    SearchProgress::setShowDelay(0);
    QTest::keyClicks(w.Edit3, domain_.netbiosName());

    const StoppedAction run = clickWhilePaused(w.BitBtn6);
    QVERIFY(paused_);
    QCOMPARE(run.title, QStringLiteral("Logga in"));
    QVERIFY2(run.afterStop >= 0 && run.afterStop < 500, qPrintable(QString::number(run.afterStop)));
    QVERIFY2(ticksWhilePaused_ >= 10, qPrintable(QString::number(ticksWhilePaused_)));
    // Given up: no message, no bound domain, the account area stays covered.
    QCOMPARE(run.dialogs, 1);
    QCOMPARE(run.unexpected, 0);
    QVERIFY(!w.btnSearchAD->isEnabled());
    QVERIFY(w.DomainContainer == nullptr);
    QVERIFY(w.Panel4->isCovering());

    // Once the controller answers again, the same login works.
    QVERIFY(testad::signalController(SIGCONT));
    paused_ = false;
    SearchProgress::setShowDelay(3600 * 1000);
    QCOMPARE(window.login(domain_.netbiosName()), QStringList());
    QVERIFY(w.btnSearchAD->isEnabled());
}

void tst_StalledController::pausedSearchIsStopped_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Stoppa") << false;
    QTest::newRow("Esc") << true;
}

void tst_StalledController::pausedSearchIsStopped() {
    QFETCH(bool, escape);
    auto window = loggedIn();
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();

    const StoppedAction run = clickWhilePaused(
        w.btnSearchAD, [&] { return w.trUser->model(); }, escape);

    QVERIFY(paused_);
    QVERIFY2(run.afterStop >= 0 && run.afterStop < 500, qPrintable(QString::number(run.afterStop)));
    QVERIFY2(ticksWhilePaused_ >= 10, qPrintable(QString::number(ticksWhilePaused_)));
    // Stopped by the administrator: what was listed stays, no message.
    QCOMPARE(run.dialogs, 1);
    QCOMPARE(run.unexpected, 0);
    const int kept = w.trUser->model()->rowCount();
    QVERIFY(run.rowsWhenPaused > 0);
    QVERIFY(kept >= run.rowsWhenPaused);
    QVERIFY2(kept < domain_.fact("AD_BULK_USERS").toInt(), qPrintable(QString::number(kept)));
    QVERIFY(w.btnSearchAD->isEnabled());
    QVERIFY(!w.findChild<QDialog*>(QStringLiteral("SearchProgress")));
    // Said beside the tree, and to a screen reader with it: how many, and not all.
    const QLabel* line = shownLine(&w, "lblListState");
    QVERIFY(line);
    QCOMPARE(line->text(), "Sökningen stoppades: " + swedishCount(kept) +
                               " konton listades. Listan är inte komplett.");
    QCOMPARE(w.trUser->accessibleDescription(), line->text());
    if (escape)
        return;
    // A search that lists everything takes the line away again.
    QVERIFY(signalController(SIGCONT));
    paused_ = false;
    SearchProgress::setShowDelay(3600 * 1000);
    ModalAnswerer none;
    QTest::mouseClick(w.btnSearchAD, Qt::LeftButton);
    QCOMPARE(none.seen().size(), 0);
    QVERIFY(w.trUser->model()->rowCount() > domain_.fact("AD_BULK_USERS").toInt());
    QVERIFY(!shownLine(&w, "lblListState"));
    QCOMPARE(w.trUser->accessibleDescription(), QString());
}

void tst_StalledController::pausedTestWindowListingIsStopped() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmTestAdUser t(&window->w());
    t.show();

    const StoppedAction run = clickWhilePaused(t.Button2, [&] { return t.ComboBox1->model(); });

    QVERIFY(paused_);
    QVERIFY2(run.afterStop >= 0 && run.afterStop < 500, qPrintable(QString::number(run.afterStop)));
    QVERIFY2(ticksWhilePaused_ >= 10, qPrintable(QString::number(ticksWhilePaused_)));
    QCOMPARE(run.dialogs, 1);
    QCOMPARE(run.unexpected, 0);
    QVERIFY(run.rowsWhenPaused > 0);
    QVERIFY(t.ComboBox1->count() >= run.rowsWhenPaused);
    QVERIFY(t.ComboBox1->count() < domain_.fact("AD_BULK_USERS").toInt());
    QCOMPARE(t.ComboBox1->currentIndex(), 0);
    const QLabel* line = shownLine(&t, "lblUserListState");
    QVERIFY(line);
    QCOMPARE(line->text(), "Sökningen stoppades: " + swedishCount(t.ComboBox1->count()) +
                               " användare listades. Listan är inte komplett.");
    QCOMPARE(t.ComboBox1->accessibleDescription(), line->text());
}

// With "Visa endast de som redan har rättigheter" the directory gets one question for the
// accounts with rows: a paused controller keeps the window painted while it is asked, and
// "Stoppa" gives it up at once.
void tst_StalledController::pausedRightsFilterSearchIsStopped() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();
    window->server().exec(DomainWindow::kDatabase,
                          "INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
                          "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('CLINIC\\alice', 'Ordinary', "
                          "'T', 'F')");
    QTest::mouseClick(w.cbAlreadyRights, Qt::LeftButton);
    QVERIFY(w.cbAlreadyRights->isChecked());

    const StoppedAction run = clickWhilePaused(w.btnSearchAD);
    QVERIFY(paused_);
    QVERIFY2(run.afterStop >= 0 && run.afterStop < 500, qPrintable(QString::number(run.afterStop)));
    QVERIFY2(ticksWhilePaused_ >= 10, qPrintable(QString::number(ticksWhilePaused_)));
    QCOMPARE(run.dialogs, 1);  // stopped: no message
    QCOMPARE(run.unexpected, 0);
    QCOMPARE(w.trUser->model()->rowCount(), 0);
    QVERIFY(w.btnSearchAD->isEnabled());
    // An empty tree that must not read as "nobody has rights".
    const QLabel* line = shownLine(&w, "lblListState");
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("Sökningen stoppades: 0 konton med rättigheter listades. "
                                          "Fler konton kan ha rättigheter."));
    QCOMPARE(w.trUser->accessibleDescription(), line->text());
}

// "Retrieve information" logs in and searches through the test window's own query provider:
// a paused controller keeps the window painted, and "Stoppa" gives the retrieval up at once.
void tst_StalledController::pausedTestWindowRetrievalIsStopped() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmTestAdUser t(&window->w());
    t.show();
    chooseAlice(t);

    const StoppedAction run = clickWhilePaused(t.Button1);
    QVERIFY(paused_);
    QCOMPARE(run.title, QStringLiteral("Hämta information"));
    QVERIFY2(run.afterStop >= 0 && run.afterStop < 500, qPrintable(QString::number(run.afterStop)));
    QVERIFY2(ticksWhilePaused_ >= 10, qPrintable(QString::number(ticksWhilePaused_)));
    QCOMPARE(run.dialogs, 1);  // given up: no message
    QCOMPARE(run.unexpected, 0);

    // Once the controller answers again, the same retrieval works.
    QVERIFY(testad::signalController(SIGCONT));
    paused_ = false;
    SearchProgress::setShowDelay(3600 * 1000);
    ModalAnswerer none;
    QTest::mouseClick(t.Button1, Qt::LeftButton);
    QCOMPARE(none.seen().size(), 0);
    QVERIFY(t.ListBox1->count() > 1);
    QCOMPARE(t.ListBox1->item(0)->text(), QStringLiteral("Alice Andersson"));
}

void tst_StalledController::killOnFirstRows(ModalAnswerer& answer,
                                            const std::function<QAbstractItemModel*()>& model) {
    answer.act([this, model](QWidget* dialog) {
        killer_ = connect(model(), &QAbstractItemModel::rowsInserted, dialog, [this] {
            QObject::disconnect(killer_);
            killed_ = testad::signalController(SIGKILL);
        });
    });
    answer.pressOk();
}

void tst_StalledController::killedSearchSaysIncomplete() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmQMADUserMain& w = window->w();

    ModalAnswerer answer;
    killOnFirstRows(answer, [&] { return w.trUser->model(); });
    QTest::mouseClick(w.btnSearchAD, Qt::LeftButton);

    QVERIFY(killed_);
    QCOMPARE(answer.seen().size(), 2);
    QCOMPARE(answer.unexpected(), 0);
    // One message: incomplete, with the number kept in the tree, and why.
    const int kept = w.trUser->model()->rowCount();
    QVERIFY(kept > 0);
    QVERIFY(kept < domain_.fact("AD_BULK_USERS").toInt());
    const QString message = shownText(answer.seen()[1]);
    const QString expected = kIncompletePrefix + QLocale(QLocale::Swedish).toString(kept) +
                             QStringLiteral(" konton listades innan sökningen avbröts.\n\n");
    QVERIFY2(message.startsWith(expected), qPrintable(message + " | " + expected));
    QVERIFY2(message.size() > expected.size(), qPrintable(message));
    const QLabel* line = shownLine(&w, "lblListState");
    QVERIFY(line);
    QCOMPARE(line->text(), expected.trimmed());
}

// The controller dies after the chosen user's first group was read: the lines so far stay,
// and the line under them says the groups are not all (no message box).
void tst_StalledController::killedTestWindowRetrievalSaysGroupsIncomplete() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmTestAdUser t(&window->w());
    t.show();
    chooseAlice(t);
    SearchProgress::setShowDelay(3600 * 1000);
    // alice is a direct member of three groups; the first line is her display name.
    QMetaObject::Connection killer;
    killer = connect(t.ListBox1->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (t.ListBox1->count() == 2) {
            QObject::disconnect(killer);
            killed_ = signalController(SIGKILL);
        }
    });
    ModalAnswerer none;
    QTest::mouseClick(t.Button1, Qt::LeftButton);
    QObject::disconnect(killer);

    QVERIFY(killed_);
    QCOMPARE(none.seen().size(), 0);
    QCOMPARE(t.ListBox1->count(), 2);
    QCOMPARE(t.ListBox1->item(0)->text(), QStringLiteral("Alice Andersson"));
    const QLabel* line = shownLine(&t, "lblGroupListState");
    QVERIFY(line);
    QCOMPARE(line->text(),
             QStringLiteral("Listan är ofullständig: 1 grupp listades innan sökningen avbröts."));
    QCOMPARE(t.ListBox1->accessibleDescription(), line->text());
    QVERIFY(!line->toolTip().isEmpty());  // why
}

void tst_StalledController::killedTestWindowListingSaysIncomplete() {
    auto window = loggedIn();
    QVERIFY(window);
    TfrmTestAdUser t(&window->w());
    t.show();

    ModalAnswerer answer;
    killOnFirstRows(answer, [&] { return t.ComboBox1->model(); });
    QTest::mouseClick(t.Button2, Qt::LeftButton);

    QVERIFY(killed_);
    QCOMPARE(answer.seen().size(), 2);
    const int kept = t.ComboBox1->count();
    QVERIFY(kept > 0);
    const QString message = shownText(answer.seen()[1]);
    QVERIFY2(message.startsWith(kIncompletePrefix + QLocale(QLocale::Swedish).toString(kept) +
                                QStringLiteral(" konton listades")),
             qPrintable(message));
}

QTEST_MAIN(tst_StalledController)
#include "tst_StalledController.moc"
