// Linked into every test program: the process-wide settings that the programs make in their
// main, made here before the test's main runs. A write to a connection the peer has closed
// (a controller's idle disconnect, a stopped fake server) gives an error status instead of
// ending the test program.
#include <csignal>

namespace {

[[maybe_unused]] const bool kSigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

}  // namespace
