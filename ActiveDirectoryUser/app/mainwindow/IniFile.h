#pragma once

#include <QMap>
#include <QString>

// journal.ini (see SettingsFile.h for which one): "[Section]" header lines and "Key=value" lines.
//
// Written by hand on purpose: the file is the classic Windows profile format, where a value
// is the rest of the line with no escaping at all (a server "SRV\SQLEXPRESS" is stored as
// is). QSettings' IniFormat and GLib key files both escape backslashes and quotes, so they
// would neither read such files as the products' tools wrote them nor keep them intact.
//
// Sections and keys match without regard to case; blanks around names and values are
// dropped. The file is read as UTF-8, a line that is not valid UTF-8 as Windows-1252 (files
// written on Windows); new text is written as UTF-8. Anything unreadable (missing, not a
// plain file, over 1 MiB) reads as empty values, and every failure is silent.

// One value, at most 79 characters (the rest is cut, like the 80-character buffer of the
// Windows service); the default when the file, section or key is missing.
QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue);

// Writes one value at once (atomically), creating the file and the section as needed and
// keeping every other line as it was. An empty value writes "Key=". A value is cut at its
// first line break, so it can never add lines of its own.
void WriteIniString(const QString& section, const QString& key, const QString& value);

// Every key of a section with its whole value (no 79-character limit), keys spelled as in
// the file; of keys that differ only in case the first one counts. For the tool's own newer
// settings.
QMap<QString, QString> ReadIniSection(const QString& section);

namespace qmad::app {

// The same operations on any file; the functions above use SettingsFilePath().
QString iniFilePath();
// limit < 0: no limit.
QString readProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue, int limit);
bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);
QMap<QString, QString> readProfileSection(const QString& path, const QString& section);

}  // namespace qmad::app
