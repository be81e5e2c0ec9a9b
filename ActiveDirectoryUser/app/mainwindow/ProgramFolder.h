#pragma once

#include <QString>

// The folder of the running executable with a trailing "/". Fixed when the main window is
// created; used for journal.ini, the help document and the about box.
QString ProgramFolder();

// Makes the next main window (and ProgramFolder() from now on) use this folder instead of
// the executable's, so tests work in a temporary folder. An empty text restores the default.
void SetProgramFolderForTesting(const QString& folder);

namespace qmad::app {
// Fixes ProgramFolder(): the folder set for testing, else the executable's folder.
void initProgramFolder();
}  // namespace qmad::app
