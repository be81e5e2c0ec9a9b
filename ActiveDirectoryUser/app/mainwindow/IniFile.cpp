/*
 * Binds the program's journal.ini calls to the settings library. The qmad::app functions take any
 * path and pass straight through to qmad::settings. The global functions fix the path to
 * iniFilePath and the read limit to 79 characters. Writes prepare the settings folder first, and
 * failures are reported through the notifier that InstallIniWriteFailureMessage installs, not
 * through return values.
 */
#include "IniFile.h"

#include "Messages.h"
#include "Profile.h"
#include "SettingsLocation.h"

namespace qmad::app {

QString iniFilePath() {
    return SettingsFilePath();
}

QString readProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue, int limit) {
    return settings::readProfileString(path, section, key, defaultValue, limit);
}

bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    return settings::writeProfileString(path, section, key, value);
}

QMap<QString, QString> readProfileSection(const QString& path, const QString& section) {
    QMap<QString, QString> values;
    // Copied pair by pair into a QMap, which keeps the keys sorted.
    for (const auto& [key, value] : settings::readProfileSection(path, section))
        values.insert(key, value);
    return values;
}

}  // namespace qmad::app

QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue) {
    return qmad::app::readProfileString(qmad::app::iniFilePath(), section, key, defaultValue,
                                        qmad::app::kIniReadLimit);
}

bool IniStringIsCut(const QString& section, const QString& key) {
    return qmad::settings::profileStringLongerThan(qmad::app::iniFilePath(), section, key,
                                                   qmad::app::kIniReadLimit);
}

IniValue ReadIniValue(const QString& section, const QString& key, const QString& defaultValue) {
    // One snapshot serves both answers, so the text and the cut flag cannot disagree if the file
    // changes between two separate reads.
    const qmad::settings::ProfileSnapshot ini(qmad::app::iniFilePath());
    return {ini.value(section, key, defaultValue, qmad::app::kIniReadLimit),
            ini.longerThan(section, key, qmad::app::kIniReadLimit)};
}

void WriteIniString(const QString& section, const QString& key, const QString& value) {
    // The folder is prepared before every write, so the first write can create the file.
    PrepareSettingsFolder();
    qmad::app::writeProfileString(qmad::app::iniFilePath(), section, key, value);
}

QMap<QString, QString> ReadIniSection(const QString& section) {
    return qmad::app::readProfileSection(qmad::app::iniFilePath(), section);
}

void InstallIniWriteFailureMessage() {
    qmad::settings::setWriteFailureNotifier([](const QString& message) { ShowInfo(message); });
}
