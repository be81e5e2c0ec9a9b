#include "NetWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

using Clock = std::chrono::steady_clock;

struct StepState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// Steps that outlived their caller's wait. Joined before the module's code goes away.
class Stragglers {
public:
    ~Stragglers() {
        std::lock_guard lock(mutex_);
        for (auto& s : threads_)
            if (s.thread.joinable())
                s.thread.join();
    }
    void keep(std::thread thread, std::shared_ptr<StepState> state) {
        std::lock_guard lock(mutex_);
        // Join the ones that have ended meanwhile, so the list stays short.
        for (auto i = threads_.begin(); i != threads_.end();) {
            bool ended = false;
            {
                std::lock_guard stepLock(i->state->mutex);
                ended = i->state->done;
            }
            if (ended) {
                i->thread.join();
                i = threads_.erase(i);
            } else {
                ++i;
            }
        }
        threads_.push_back({std::move(thread), std::move(state)});
    }

private:
    struct Straggler {
        std::thread thread;
        std::shared_ptr<StepState> state;
    };
    std::mutex mutex_;
    std::list<Straggler> threads_;
};

Stragglers& stragglers() {
    static Stragglers list;
    return list;
}

}  // namespace

Deadline::Deadline(int milliseconds)
    : end_(Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0))) {}

int Deadline::remainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

WaitResult waitForSocket(int fd, short events, const Deadline& deadline) {
    for (;;) {
        const int slice = std::min(deadline.remainingMs(), kWaitSliceMs);
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, slice);
        if (n > 0)
            return WaitResult::Ready;
        if (n < 0 && errno != EINTR)
            return WaitResult::Failed;
        if (!waitHookSaysGoOn())
            return WaitResult::Aborted;
        if (deadline.passed())
            return WaitResult::TimedOut;
    }
}

WaitResult runInterruptible(std::function<void()> step, const std::function<void()>& interrupt,
                            const Deadline& deadline) {
    auto state = std::make_shared<StepState>();
    std::thread thread([state, step = std::move(step)] {
        step();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->finished.notify_all();
    });
    WaitResult result = WaitResult::Ready;
    for (;;) {
        {
            std::unique_lock lock(state->mutex);
            const int slice = std::min(deadline.remainingMs(), kWaitSliceMs);
            if (state->finished.wait_for(lock, std::chrono::milliseconds(slice),
                                         [&] { return state->done; }))
                break;
        }
        if (!waitHookSaysGoOn()) {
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
        state->finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return state->done; });
        if (!state->done) {
            lock.unlock();
            stragglers().keep(std::move(thread), state);
            return result;
        }
    }
    thread.join();
    return result;
}

}  // namespace qmad::adsi::module
