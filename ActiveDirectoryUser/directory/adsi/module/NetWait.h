#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qmad::adsi::module {

// The time one network step may take, counted from construction.
class Deadline {
public:
    explicit Deadline(int milliseconds);
    int remainingMs() const;  // 0 once passed
    bool passed() const { return remainingMs() == 0; }

private:
    std::chrono::steady_clock::time_point end_;
};

enum class WaitResult { Ready, TimedOut, Aborted, Failed };

// The longest the module waits on the network without asking the program's wait hook (the
// hook is promised a call at least every 100 ms).
inline constexpr int kWaitSliceMs = 80;

// Asks the program's wait hook and notes when, for this thread: the waits below ask it again
// once kWaitSliceMs have passed since, however their network steps go. False: stop.
bool askWaitHook();

// Waits until `fd` shows one of `events` (poll(2) flags; a closed or reset connection counts
// as ready), in slices of at most kWaitSliceMs, asking the wait hook after each slice. A
// socket that keeps becoming ready (a server sending its answer a byte at a time) does not
// keep the hook from being asked: when it is due, it is asked before Ready is returned.
WaitResult waitForSocket(int fd, short events, const Deadline& deadline);

// Runs a blocking step (a library call that cannot be driven by waitForSocket: the TLS
// handshake, a Kerberos bind, a name lookup) on a helper thread while this thread asks the
// wait hook every kWaitSliceMs. When the hook says stop or the deadline passes, `interrupt`
// is called (it shuts the step's socket down, so the step ends at once); a step that still
// does not end is abandoned: it finishes on its own, on what it owns (its captures; it must
// not reach the caller's objects), and neither module unload nor process exit waits for it
// more than 0.3 s. Ready means the step finished in time.
WaitResult runInterruptible(std::function<void()> step, const std::function<void()>& interrupt,
                            const Deadline& deadline);

// The same for a step with a result. The result is handed over only when the step finished
// in time (Ready); an abandoned step writes into a slot of its own that nobody reads.
template <class Step, class Result>
WaitResult runInterruptible(Step step, const std::function<void()>& interrupt,
                            const Deadline& deadline, Result& result) {
    auto slot = std::make_shared<std::optional<Result>>();
    const WaitResult w = runInterruptible([slot, step = std::move(step)] { slot->emplace(step()); },
                                          interrupt, deadline);
    // Ready: the step stored its result before it said it was done (under the step's mutex),
    // and it touches the slot no more.
    if (w == WaitResult::Ready && slot->has_value())
        result = std::move(**slot);
    return w;
}

// Helper steps that were abandoned and have not ended yet (for tests).
int abandonedStepsRunning();

}  // namespace qmad::adsi::module
