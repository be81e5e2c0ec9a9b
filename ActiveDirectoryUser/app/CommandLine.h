#pragma once

#include <optional>

// The program's options: --help and --version (and their short forms) answer on standard
// output and end the program; without them the window starts as always. Qt's own options
// (-platform, -style ...) are left to the application object.
//
// Returns the exit code when an option was answered, nothing when the window is to start.
// Runs before the application object exists, so it works without a display.
std::optional<int> AnswerCommandLine(int argc, char* argv[]);
