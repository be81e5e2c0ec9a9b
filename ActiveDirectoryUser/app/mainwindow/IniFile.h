#pragma once

#include <QMap>
#include <QString>

// journal.ini (see SettingsLocation.h for which one), read and written through the settings
// library's one reader and writer (see Profile.h for the file rules: links never followed,
// unusable files never rewritten, a write reaches the disk whole or not at all).

// One value, at most 79 characters (the rest is cut, like the 80-character buffer of the
// Windows service); the default when the file, section or key is missing.
QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue);

// True when the stored value is longer than ReadIniString can give back, so what it gives is
// not the saved text.
bool IniStringIsCut(const QString& section, const QString& key);

// Both from one read of the file.
struct IniValue {
    QString text;      // as ReadIniString gives it
    bool cut = false;  // as IniStringIsCut says
};
IniValue ReadIniValue(const QString& section, const QString& key, const QString& defaultValue);

// Writes one value at once, creating the file and the section as needed and keeping every
// other line as it was. An empty value writes "Key=". A value is cut at its first line
// break, so it can never add lines of its own. A failed write leaves the file as it was and
// is shown once per run (see InstallIniWriteFailureMessage).
void WriteIniString(const QString& section, const QString& key, const QString& value);

// Every key of a section with its whole value (no 79-character limit), keys spelled as in
// the file; of keys that differ only in case the first one counts. For the tool's own newer
// settings.
QMap<QString, QString> ReadIniSection(const QString& section);

// From now on a failed write of journal.ini is shown once with ShowInfo.
void InstallIniWriteFailureMessage();

namespace qmad::app {

inline constexpr int kIniReadLimit = 79;

// The same operations on any file; the functions above use SettingsFilePath().
QString iniFilePath();
// limit < 0: no limit.
QString readProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue, int limit);
bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);
QMap<QString, QString> readProfileSection(const QString& path, const QString& section);

}  // namespace qmad::app
