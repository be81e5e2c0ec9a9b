#pragma once

#include <QString>

// Files that journal.ini names (the CA files of the sections "Directory" and "DBUser"): one
// rule for where a relative path points, one for what a CA file may be.
namespace qmad::settings {

// A file setting as a path: empty stays empty, an absolute path stays as written (cleaned),
// a relative one is taken from the folder of the settings file that holds it.
QString settingFilePath(const QString& value, const QString& settingsFile);

// The largest CA file (PEM) that is read.
inline constexpr qint64 kMaxCaFileBytes = 1 << 20;

// Why `file` cannot serve as a CA file, or empty when it can: it must be a regular, readable
// file of at most kMaxCaFileBytes. Decided from the file's metadata (a huge or sparse file is
// refused at once, a FIFO is never waited for), and again on what was opened.
QString caFileProblem(const QString& file);

}  // namespace qmad::settings
