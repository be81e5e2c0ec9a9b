// Linked into every test program: the process-wide settings that the programs make in their
// main, made here before the test's main runs.
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A write to a connection the peer has closed (a controller's idle disconnect, a stopped
// fake server) gives an error status instead of ending the test program.
[[maybe_unused]] const bool kSigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Each test program has a configuration folder of its own, removed when it ends: what Qt
// keeps there (the file dialog's history and last folder) must neither come from the
// machine's user nor carry over from one test program to the next.
std::string privateConfigHome;

[[maybe_unused]] const bool kPrivateConfigHome = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmad-test-config-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    privateConfigHome = pattern;
    setenv("XDG_CONFIG_HOME", privateConfigHome.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(privateConfigHome, ignored);
    });
    return true;
}();

}  // namespace
