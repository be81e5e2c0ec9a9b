/*
 * Builds directory options from the ini file's "Directory" section, matching keys without regard
 * to case and trimming each value; keys it cannot use are only logged and leave the defaults in
 * place.
 */
#include "DirectoryOptions.h"

#include "LogCategories.h"
#include "Profile.h"
#include "SettingFiles.h"

namespace qmad::adsi {

DirectoryOptions ReadDirectoryOptions(const QString& iniFile) {
    DirectoryOptions options;
    const QString serverPrefix = QStringLiteral("server.");
    for (const auto& [key, rawValue] :
         qmad::settings::readProfileSection(iniFile, QStringLiteral("Directory"))) {
        const QString value = rawValue.trimmed();
        const QString lower = key.toLower();
        // "Server.corp" becomes servers["CORP"]; a bare "Server." has nothing after the prefix and
        // is refused.
        if (lower.startsWith(serverPrefix) && key.size() > serverPrefix.size())
            options.servers.insert(key.mid(serverPrefix.size()).toUpper(), value);
        else if (lower == QLatin1String("cafile"))
            options.caFile = qmad::settings::settingFilePath(value, iniFile);
        else if (lower == QLatin1String("dnsserver"))
            options.dnsServer = value;
        else if (lower == QLatin1String("timeout") && value.toInt() > 0)
            options.timeoutSeconds = value.toInt();
        else if (lower == QLatin1String("site"))
            options.site = value;
        else
            qCDebug(lcSettings) << "[Directory]" << key << "refused: unknown key or bad value";
    }
    return options;
}

}  // namespace qmad::adsi
