#pragma once

#include <sys/types.h>

// The test domain's controller (the CTest fixture test_ad) for the tests of stalls and
// crashes: paused, crashed and brought back by its process group, whose id is in
// $QMAD_BINARY_DIR/test-ad/samba.pid.
namespace testad {

// The controller's process group; 0 when it is not known.
pid_t controllerGroup();
bool controllerAlive();

// SIGSTOP pauses the whole controller, SIGCONT lets it go on, SIGKILL crashes it. A pause or
// a crash also starts a detached watchdog that lets that pause go on (after 20 s, unless it
// has ended) or starts it again (after 60 s) should this program die in the meantime, so the
// programs after it find it running; a controller the fixture has stopped meanwhile stays
// stopped.
bool signalController(int signal);
// Only the watchdog of signalController, for a test that sends the signal itself at a moment
// it cannot afford to spend starting a process (e.g. from a watcher thread).
void startWatchdog(int signal);

// Starts the crashed controller again with its data (restart.sh); false with a warning.
bool restartController();

}  // namespace testad
