#pragma once

#include <QString>

// Which journal.ini the program reads and writes.
//
// A copy of the program in a folder the user may write to keeps journal.ini beside the
// executable, as it always has. An installed copy (its folder under /usr, or an existing
// folder the user cannot write to) keeps it in the user's configuration folder instead:
// $XDG_CONFIG_HOME/qmaduser/journal.ini, by default ~/.config/qmaduser/journal.ini.
QString SettingsFilePath();

// For an installed copy, creates the settings folder (only the user may enter it) when it is
// missing.
// Called before a write; a failure is silent, like every failure of the settings file.
void PrepareSettingsFolder();

namespace qmad::app {

// The choice itself, for a program folder and a configuration folder ($XDG_CONFIG_HOME or
// its default); programFolder ends with "/".
QString settingsFilePathFor(const QString& programFolder, const QString& configHome);

// True when the program in this folder is an installed copy (see SettingsFilePath()).
bool isInstalledProgramFolder(const QString& programFolder);

}  // namespace qmad::app
