#include "SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "LogCategories.h"
#include "ProgramFolder.h"

namespace qmad::app {

namespace {

const char kFileName[] = "journal.ini";
const char kConfigSubfolder[] = "qmaduser";

QString configHome() {
    // Honours $XDG_CONFIG_HOME and falls back to ~/.config, as the XDG rules say.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

}  // namespace

bool isInstalledProgramFolder(const QString& programFolder) {
    const QFileInfo folder(programFolder);
    const QString path = folder.canonicalFilePath().isEmpty() ? folder.absoluteFilePath()
                                                              : folder.canonicalFilePath();
    // Under /usr the package manager owns the folder, even when root could write to it.
    if (path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/")))
        return true;
    // A folder that is not there (only ever in tests) counts as a copy: its writes fail
    // silently, as in any folder that cannot be written.
    return folder.exists() && !folder.isWritable();
}

QString settingsFilePathFor(const QString& programFolder, const QString& configHome) {
    if (!isInstalledProgramFolder(programFolder))
        return programFolder + QLatin1String(kFileName);
    return QDir(configHome).filePath(QLatin1String(kConfigSubfolder)) + QLatin1Char('/') +
           QLatin1String(kFileName);
}

}  // namespace qmad::app

QString SettingsFilePath() {
    // Worked out (which asks the file system about the program folder) and said once per
    // program folder and configuration folder, not at every read; the program folder only
    // changes in tests.
    struct Choice {
        QString programFolder, configHome, path;
    };
    static Choice chosen;
    const QString programFolder = ProgramFolder();
    const QString configHome = qmad::app::configHome();
    if (chosen.path.isEmpty() || chosen.programFolder != programFolder ||
        chosen.configHome != configHome) {
        chosen = {programFolder, configHome,
                  qmad::app::settingsFilePathFor(programFolder, configHome)};
        qCDebug(lcSettings).noquote()
            << "Settings file:" << chosen.path
            << (QFileInfo::exists(chosen.path) ? "(exists)" : "(not there yet)");
    }
    return chosen.path;
}

void PrepareSettingsFolder() {
    // The program folder is never made: a copy writes beside itself or not at all.
    if (!qmad::app::isInstalledProgramFolder(ProgramFolder()))
        return;
    const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
    if (QFileInfo::exists(folder))
        return;
    if (!QDir().mkpath(folder)) {
        qCDebug(lcSettings).noquote() << "Cannot create the settings folder" << folder;
        return;
    }
    // Last server, login and domain are the user's own business.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
