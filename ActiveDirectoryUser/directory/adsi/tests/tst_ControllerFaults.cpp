// The directory layer when the domain controller stalls (SIGSTOP) or crashes (SIGKILL) in the
// middle of a paged listing or a login: a failure status with its reason, never a silent
// short list; the wait hook is asked all along and stops the wait at once. The controller is
// the test domain's (the test_ad fixture), stopped and crashed by its own process group and
// brought back afterwards for the later tests.

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <algorithm>

#include "ADHelper.h"
#include "ConnectionFacts.h"
#include "TestController.h"

using namespace qmad::adsi;

namespace {

// The wait hook of a test: records when it was asked and answers from a rule.
struct HookLog {
    QElapsedTimer clock;
    QVector<qint64> calls;  // ms since the clock started
    std::function<bool(qint64 now)> answer = [](qint64) { return true; };
    qint64 refusedAt = -1;

    void install() {
        clock.start();
        ADsSetWaitHook([this] {
            const qint64 now = clock.elapsed();
            calls.append(now);
            const bool goOn = answer(now);
            if (!goOn && refusedAt < 0)
                refusedAt = now;
            return goOn;
        });
    }
    // The times between consecutive calls at or after `from` (the hook is asked only while
    // the module waits), sorted.
    QVector<qint64> gapsAfter(qint64 from) const {
        QVector<qint64> gaps;
        qint64 last = -1;
        for (qint64 t : calls)
            if (t >= from) {
                if (last >= 0)
                    gaps.append(t - last);
                last = t;
            }
        std::sort(gaps.begin(), gaps.end());
        return gaps;
    }
    // The module asks every 80 ms; a loaded machine may wake it late now and then, so the
    // typical gap must stay within 100 ms and none may reach the half second that "Stoppa"
    // is allowed.
    bool askedRegularly(qint64 from) const {
        const QVector<qint64> gaps = gapsAfter(from);
        if (gaps.size() < 3)
            return false;
        const qint64 median = gaps[gaps.size() / 2], longest = gaps.last();
        qInfo("hook asked %d times while waiting: median gap %lld ms, longest %lld ms",
              int(gaps.size()) + 1, median, longest);
        return median <= 100 && longest < 500;
    }
};

}  // namespace

class TestControllerFaults : public QObject {
    Q_OBJECT
    QHash<QString, QString> ad_;
    QString ticketCache_;
    bool stopped_ = false;

    void signalController(int signal) {
        QVERIFY(testad::signalController(signal));
        stopped_ = signal == SIGSTOP;
    }
    void restartController() { QVERIFY(testad::restartController()); }

    DirectoryOptions options(int timeoutSeconds) {
        DirectoryOptions o;
        o.servers.insert("CLINIC", ad_["AD_LDAPS_URI"]);
        o.servers.insert("CLINIC.TEST", ad_["AD_LDAP_URI"]);
        o.caFile = ad_["AD_CA_CERT"];
        o.dnsServer = ad_["AD_IP"];
        o.timeoutSeconds = timeoutSeconds;
        return o;
    }

    std::shared_ptr<IADsContainer> typedLogin(const QString& domain) {
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsOpenObject("WinNT://" + domain, "CLINIC\\alice",
                                         ad_["AD_ALICE_PASSWORD"], 1, container);
        if (hr != S_OK)
            qWarning("%s", qPrintable(ADsStatusText(hr)));
        return container;
    }

    // Lists users; `atEntry` runs once when that many were handed over.
    struct Outcome {
        int seen = 0;
        HRESULT status = S_OK;
        QString text;
        qint64 endedAt = -1;      // on the hook's clock
        qint64 lastEntryAt = -1;  // from here on the module was only waiting
    };
    Outcome listUsers(const std::shared_ptr<IADsContainer>& container, HookLog& hook,
                      int atEntry = -1, const std::function<void()>& action = {}) {
        Outcome o;
        AdsCheck(container->put_Filter({"user"}));
        try {
            EnumerateContainer(container, [&](const std::shared_ptr<IADs>&) {
                if (++o.seen == atEntry && action)
                    action();
                o.lastEntryAt = hook.clock.elapsed();
            });
        } catch (const AdsError& e) {
            o.status = e.status();
            o.text = e.text();
        }
        o.endedAt = hook.clock.elapsed();
        return o;
    }

private slots:
    void initTestCase() {
        ad_ = readConnectionFacts();
        QVERIFY2(!ad_.isEmpty(), "no test domain: run with the test_ad fixture");
        QVERIFY(testad::controllerAlive());
        ADsBindLibrary();
        QVERIFY(ADsAvailable());
    }
    void cleanup() {
        ADsSetWaitHook({});
        if (stopped_)
            signalController(SIGCONT);
        if (!testad::controllerAlive())
            restartController();
    }
    void cleanupTestCase() { ADsReleaseLibrary(); }

    // Paused after two pages: the wait for the third is bounded by the hook, which is asked
    // at least every 100 ms (some slack for a loaded machine) and ends it within 0.5 s.
    void pausedControllerMidListingStopsOnTheHook() {
        ADsConfigure(options(60));
        HookLog hook;
        hook.install();
        auto container = typedLogin("CLINIC");
        QVERIFY(container);
        qint64 pausedAt = -1;
        hook.answer = [&](qint64 now) { return pausedAt < 0 || now - pausedAt < 1500; };
        const Outcome o = listUsers(container, hook, 1500, [&] {
            signalController(SIGSTOP);
            pausedAt = hook.clock.elapsed();
        });
        QVERIFY(pausedAt >= 0);
        QCOMPARE(o.status, E_ABORT);
        QVERIFY2(o.seen >= 1500 && o.seen < ad_["AD_BULK_USERS"].toInt(),
                 qPrintable(QString::number(o.seen)));
        QVERIFY(hook.refusedAt > 0);
        QVERIFY2(o.endedAt - hook.refusedAt <= 500,
                 qPrintable(QString::number(o.endedAt - hook.refusedAt)));
        qInfo("the listing ended %lld ms after the hook said stop", o.endedAt - hook.refusedAt);
        QVERIFY(hook.askedRegularly(o.lastEntryAt));
        signalController(SIGCONT);
        // The same login lists the whole domain again once the controller answers.
        ADsSetWaitHook({});
        const Outcome again = listUsers(container, hook);
        QCOMPARE(again.status, S_OK);
        QVERIFY(again.seen > ad_["AD_BULK_USERS"].toInt());
    }

    // Paused, and nobody stops the wait: the Timeout setting ends it with a failure that says
    // how far the listing got.
    void pausedControllerMidListingTimesOut() {
        // Short, but long enough for a loaded machine's first pages.
        ADsConfigure(options(5));
        HookLog hook;
        hook.install();
        auto container = typedLogin("CLINIC.TEST");
        QVERIFY(container);
        qint64 pausedAt = -1;
        const Outcome o = listUsers(container, hook, 1500, [&] {
            signalController(SIGSTOP);
            pausedAt = hook.clock.elapsed();
        });
        QVERIFY2(pausedAt >= 0, qPrintable(o.text));
        QVERIFY2(o.status == E_DS_TIMELIMIT_EXCEEDED, qPrintable(o.text));
        QVERIFY2(o.text.contains(QStringLiteral("after %1 objects").arg(o.seen)),
                 qPrintable(o.text));
        QVERIFY(o.seen >= 1500 && o.seen < ad_["AD_BULK_USERS"].toInt());
        QVERIFY2(o.endedAt - pausedAt < 5000 + 2500, qPrintable(QString::number(o.endedAt)));
        QVERIFY(hook.askedRegularly(o.lastEntryAt));
    }

    // A login to a paused controller: the TLS handshake hangs until the hook says stop.
    void loginToPausedControllerStopsOnTheHook_data() {
        QTest::addColumn<QString>("domain");
        QTest::newRow("LDAPS") << "CLINIC";
        QTest::newRow("StartTLS") << "CLINIC.TEST";
    }
    void loginToPausedControllerStopsOnTheHook() {
        QFETCH(QString, domain);
        ADsConfigure(options(60));
        signalController(SIGSTOP);
        HookLog hook;
        hook.answer = [](qint64 now) { return now < 700; };
        hook.install();
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsOpenObject("WinNT://" + domain, "CLINIC\\alice",
                                         ad_["AD_ALICE_PASSWORD"], 1, container);
        const qint64 ended = hook.clock.elapsed();
        QVERIFY2(hr == E_ABORT, qPrintable(ADsStatusText(hr)));
        QVERIFY(!container);
        QVERIFY2(ended - hook.refusedAt <= 500, qPrintable(QString::number(ended)));
        QVERIFY(hook.askedRegularly(100));
    }

    // Killed while the login waits in the TLS handshake (paused first, so that the handshake
    // hangs): the controller stopped answering, which says nothing about its certificate.
    void controllerKilledDuringTheHandshake() {
        ADsConfigure(options(30));
        // Only its LDAP server is paused: DNS still finds the controller's address.
        QProcess ps;
        ps.start("ps", {"-eo", "pid=,pgid=,args="});
        QVERIFY(ps.waitForFinished(10000));
        QList<pid_t> ldap;
        for (const QByteArray& line : ps.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 2 && fields[1].toInt() == testad::controllerGroup() &&
                line.contains("task[ldap]"))
                ldap << pid_t(fields[0].toInt());
        }
        QVERIFY(!ldap.isEmpty());
        for (pid_t pid : ldap)
            QCOMPARE(::kill(pid, SIGSTOP), 0);
        stopped_ = true;
        HookLog hook;
        qint64 killedAt = -1;
        hook.answer = [&](qint64 now) {
            if (killedAt < 0 && now >= 500) {
                killedAt = now;
                ::kill(-testad::controllerGroup(), SIGKILL);
                stopped_ = false;
            }
            return true;
        };
        hook.install();
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice",
                                         ad_["AD_ALICE_PASSWORD"], 1, container);
        const qint64 ended = hook.clock.elapsed();
        QVERIFY(killedAt >= 0);
        QVERIFY2(hr == E_DS_SERVER_DOWN, qPrintable(ADsStatusText(hr)));
        QVERIFY2(ADsStatusText(hr).contains("TLS handshake"), qPrintable(ADsStatusText(hr)));
        QVERIFY(!container);
        QVERIFY2(ended - killedAt < 5000, qPrintable(QString::number(ended - killedAt)));
        // Gone for good before it is started again for the next test.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(-testad::controllerGroup(), 0) != 0, 20000);
        restartController();
    }

    // Crashed after two pages: the listing fails with the controller's absence as the reason,
    // the objects so far were handed over; once it is back the same login lists everything.
    void crashedControllerMidListing() {
        ADsConfigure(options(15));
        HookLog hook;
        hook.install();
        auto container = typedLogin("CLINIC");
        QVERIFY(container);
        const Outcome o = listUsers(container, hook, 1500, [&] { signalController(SIGKILL); });
        QVERIFY2(o.status == E_DS_SERVER_DOWN, qPrintable(o.text));
        QVERIFY2(o.text.contains(QStringLiteral("after %1 objects").arg(o.seen)),
                 qPrintable(o.text));
        QVERIFY(o.seen >= 1500 && o.seen < ad_["AD_BULK_USERS"].toInt());
        // While it is down, a login says that no controller answered.
        std::shared_ptr<IADsContainer> none;
        QElapsedTimer timer;
        timer.start();
        const HRESULT down =
            ADsOpenObject("WinNT://CLINIC", "CLINIC\\alice", ad_["AD_ALICE_PASSWORD"], 1, none);
        QVERIFY2(down == E_DS_SERVER_DOWN, qPrintable(ADsStatusText(down)));
        QVERIFY(timer.elapsed() < 5000);
        restartController();
        // That login attempt ended the first one's credentials: a new login lists everything.
        container = typedLogin("CLINIC");
        QVERIFY(container);
        const Outcome again = listUsers(container, hook);
        QVERIFY2(again.status == S_OK, qPrintable(again.text));
        QVERIFY(again.seen > ad_["AD_BULK_USERS"].toInt());
    }
};

QTEST_GUILESS_MAIN(TestControllerFaults)
#include "tst_ControllerFaults.moc"
