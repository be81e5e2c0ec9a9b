#include "NetWait.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long module unload or process exit waits for abandoned steps before it goes on
// without them.
constexpr milliseconds kAbandonedStepGrace{300};

struct StepState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;  // set last: the step and everything it held are gone by then
};

// A step running on after its caller gave it up keeps executing this code: the module stays
// in memory from then on (an unload no longer unmaps it), so it neither waits for the step
// nor pulls the code from under it.
void keepCodeLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&keepCodeLoaded), &info) && info.dli_fname)
            ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // never closed
    });
}

// Steps that outlived their caller's wait. Their threads are detached; each owns its state.
class AbandonedSteps {
public:
    void keep(std::shared_ptr<StepState> state) {
        keepCodeLoaded();
        std::lock_guard lock(mutex_);
        pruneEnded();
        steps_.push_back(std::move(state));
    }
    int running() {
        std::lock_guard lock(mutex_);
        pruneEnded();
        return static_cast<int>(steps_.size());
    }
    // Gives the steps still running until `limit` to end.
    void waitUntil(Clock::time_point limit) {
        std::list<std::shared_ptr<StepState>> steps;
        {
            std::lock_guard lock(mutex_);
            steps = steps_;
        }
        for (const auto& step : steps) {
            std::unique_lock lock(step->mutex);
            step->finished.wait_until(lock, limit, [&] { return step->done; });
        }
    }

private:
    void pruneEnded() {
        steps_.remove_if([](const std::shared_ptr<StepState>& s) {
            std::lock_guard stepLock(s->mutex);
            return s->done;
        });
    }
    std::mutex mutex_;
    std::list<std::shared_ptr<StepState>> steps_;
};

AbandonedSteps& abandonedSteps() {
    // Never destroyed: a step may still run while the statics are torn down.
    static auto* steps = new AbandonedSteps;
    return *steps;
}

// At unload (no step abandoned: nothing to wait for) or at process exit, a short grace for
// the steps still running; then the exit goes on without them.
struct GraceAtExit {
    ~GraceAtExit() { abandonedSteps().waitUntil(Clock::now() + kAbandonedStepGrace); }
} graceAtExit;

// When this thread last asked the wait hook.
thread_local Clock::time_point hookAskedAt{};

// Milliseconds until the hook is due again. A wait that starts long after the last question
// starts a schedule of its own.
int msUntilHookDue() {
    const Clock::time_point now = Clock::now();
    const auto since = std::chrono::duration_cast<milliseconds>(now - hookAskedAt).count();
    if (since > 2 * kWaitSliceMs) {
        hookAskedAt = now;
        return kWaitSliceMs;
    }
    return static_cast<int>(std::max<long long>(0, kWaitSliceMs - since));
}

}  // namespace

Deadline::Deadline(int ms) : end_(Clock::now() + milliseconds(std::max(ms, 0))) {}

int Deadline::remainingMs() const {
    const auto left = std::chrono::duration_cast<milliseconds>(end_ - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool askWaitHook() {
    hookAskedAt = Clock::now();
    return waitHookSaysGoOn();
}

WaitResult waitForSocket(int fd, short events, const Deadline& deadline) {
    for (;;) {
        const int slice = std::min(deadline.remainingMs(), msUntilHookDue());
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, slice);
        if (n < 0 && errno != EINTR)
            return WaitResult::Failed;
        if (n > 0 && msUntilHookDue() > 0)
            return WaitResult::Ready;
        if (!askWaitHook())
            return WaitResult::Aborted;
        if (n > 0)
            return WaitResult::Ready;
        if (deadline.passed())
            return WaitResult::TimedOut;
    }
}

WaitResult runInterruptible(std::function<void()> step, const std::function<void()>& interrupt,
                            const Deadline& deadline) {
    auto state = std::make_shared<StepState>();
    std::thread thread([state, step = std::move(step)]() mutable {
        step();
        step = nullptr;  // what the step held (a connection) goes before it says it is done
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->finished.notify_all();
    });
    WaitResult result = WaitResult::Ready;
    for (;;) {
        {
            std::unique_lock lock(state->mutex);
            const int slice = std::min(deadline.remainingMs(), msUntilHookDue());
            if (state->finished.wait_for(lock, milliseconds(slice), [&] { return state->done; }))
                break;
        }
        if (!askWaitHook()) {
            result = WaitResult::Aborted;
            break;
        }
        if (deadline.passed()) {
            result = WaitResult::TimedOut;
            break;
        }
    }
    if (result != WaitResult::Ready) {
        if (interrupt)
            interrupt();
        // A shut-down socket ends the step almost at once; give it a moment to tidy up.
        std::unique_lock lock(state->mutex);
        if (!state->finished.wait_for(lock, milliseconds(200), [&] { return state->done; })) {
            lock.unlock();
            thread.detach();
            abandonedSteps().keep(std::move(state));
            return result;
        }
    }
    thread.join();
    return result;
}

int abandonedStepsRunning() {
    return abandonedSteps().running();
}

}  // namespace qmad::adsi::module
