/*
 * Holds the module's process-wide state: the options and the wait hook behind one mutex, the
 * network counters as atomics, and the last error of each thread. options() returns a copy taken
 * under the lock, so callers work on a consistent snapshot. fail records a thread's failure and
 * passes the status through for one-line returns.
 */
#include "ModuleState.h"

#include <atomic>

namespace qmad::adsi::module {

namespace {

std::mutex optionsMutex;
DirectoryOptions currentOptions;

// Guarded by optionsMutex, like the options.
std::function<bool()> waitHook;

struct Counters {
    std::atomic<std::int64_t> binds{0}, searches{0}, pagedSearches{0}, pages{0}, entries{0},
        operations{0};
};
Counters counters;

struct LastError {
    HRESULT status = S_OK;
    QString text;
};
// Each thread sees only its own failures. A status stays until the next fail on that thread, and
// success does not clear it.
thread_local LastError last;

}  // namespace

DirectoryOptions options() {
    std::lock_guard lock(optionsMutex);
    return currentOptions;
}

void setOptions(const DirectoryOptions& options) {
    std::lock_guard lock(optionsMutex);
    currentOptions = options;
}

void setWaitHook(std::function<bool()> hook) {
    std::lock_guard lock(optionsMutex);
    waitHook = std::move(hook);
}

bool waitHookSaysGoOn() {
    std::function<bool()> hook;
    {
        std::lock_guard lock(optionsMutex);
        // The hook is copied under the lock and called outside it, so a hook may call setWaitHook
        // without deadlocking, and a concurrent replacement cannot destroy it mid-call.
        hook = waitHook;
    }
    if (!hook)
        return true;
    try {
        return hook();
    } catch (...) {
        return false;
    }
}

DirectoryStatistics statistics() {
    DirectoryStatistics s;
    // Each counter is loaded on its own, so increments from other threads may land between the
    // loads.
    s.binds = counters.binds;
    s.searches = counters.searches;
    s.pagedSearches = counters.pagedSearches;
    s.pages = counters.pages;
    s.entries = counters.entries;
    s.operations = counters.operations;
    return s;
}

void countOperation() {
    ++counters.operations;
}
void countBind() {
    ++counters.binds;
    // A bind counts as an operation too.
    ++counters.operations;
}
void countPagedSearch() {
    ++counters.pagedSearches;
}
void countSearchPage(bool paged) {
    // Every page counts as a search and an operation; pages are counted only for paged searches.
    ++counters.searches;
    ++counters.operations;
    if (paged)
        ++counters.pages;
}
void countEntry() {
    ++counters.entries;
}

HRESULT fail(HRESULT status, const QString& text) {
    last.status = status;
    last.text = text;
    return status;
}

void lastError(HRESULT& status, QString& text) {
    status = last.status;
    text = last.text;
}

}  // namespace qmad::adsi::module
