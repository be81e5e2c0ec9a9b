// The hand-over of a helper step's result: a step that finished in time hands its result
// over; a step given up while it runs never writes into the caller's variable, ends on its
// own, and what it held is released on its own thread. Run it under ThreadSanitizer to see
// the hand-over is free of races.

#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "ModuleState.h"
#include "NetWait.h"

using namespace qmad::adsi::module;
using namespace std::chrono_literals;

class TestNetWait : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setWaitHook({}); }

    void finishedStepHandsItsResultOver() {
        int result = -1;
        const WaitResult w = runInterruptible([] { return 7; }, {}, Deadline(5000), result);
        QCOMPARE(w, WaitResult::Ready);
        QCOMPARE(result, 7);
    }

    // Stopped at once; the step goes on for a while and then writes its result, which must not
    // reach the caller (whose variable may be gone by then).
    void abandonedStepWritesNothingOfTheCallers() {
        auto held = std::make_shared<int>(1);
        std::weak_ptr<int> watch = held;
        std::atomic<bool> release{false};
        setWaitHook([] { return false; });
        auto result = std::make_unique<int>(-1);
        const WaitResult w = runInterruptible(
            [held, &release] {
                while (!release)
                    std::this_thread::sleep_for(5ms);
                return 42;
            },
            [] {}, Deadline(5000), *result);
        held.reset();
        QCOMPARE(w, WaitResult::Aborted);
        QCOMPARE(*result, -1);
        QCOMPARE(abandonedStepsRunning(), 1);
        result.reset();  // the caller's variable is gone
        release = true;
        QTRY_COMPARE(abandonedStepsRunning(), 0);
        // What the step held went with it.
        QVERIFY(watch.expired());
    }

    void timedOutStepHandsNothingOver() {
        int result = -1;
        std::atomic<bool> release{false};
        const WaitResult w = runInterruptible(
            [&release] {
                while (!release)
                    std::this_thread::sleep_for(5ms);
                return 42;
            },
            [&release] { release = true; }, Deadline(100), result);
        QCOMPARE(w, WaitResult::TimedOut);
        QCOMPARE(result, -1);
        QCOMPARE(abandonedStepsRunning(), 0);  // interrupted: it ended in the grace
    }
};

QTEST_GUILESS_MAIN(TestNetWait)
#include "tst_NetWait.moc"
