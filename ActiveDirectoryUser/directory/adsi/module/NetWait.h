#pragma once

#include <chrono>
#include <functional>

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

// Waits until `fd` shows one of `events` (poll(2) flags; a closed or reset connection counts
// as ready), in slices of at most kWaitSliceMs, asking the wait hook after each slice.
WaitResult waitForSocket(int fd, short events, const Deadline& deadline);

// Runs a blocking step (a library call that cannot be driven by waitForSocket: the TLS
// handshake, a Kerberos bind, a name lookup) on a helper thread while this thread asks the
// wait hook every kWaitSliceMs. When the hook says stop or the deadline passes, `interrupt`
// is called (it shuts the step's socket down, so the step ends at once); a step that still
// does not end is left to finish on its own (it must own everything it touches) and is
// joined when the module is unloaded. Ready means the step finished in time.
WaitResult runInterruptible(std::function<void()> step, const std::function<void()>& interrupt,
                            const Deadline& deadline);

}  // namespace qmad::adsi::module
