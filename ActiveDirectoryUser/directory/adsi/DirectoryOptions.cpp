#include "DirectoryOptions.h"

#include <QSettings>

namespace qmad::adsi {

DirectoryOptions ReadDirectoryOptions(const QString& iniFile) {
    DirectoryOptions options;
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Directory"));
    const QString serverPrefix = QStringLiteral("server.");
    for (const QString& key : ini.childKeys()) {
        const QString value = ini.value(key).toString().trimmed();
        const QString lower = key.toLower();
        if (lower.startsWith(serverPrefix) && key.size() > serverPrefix.size())
            options.servers.insert(key.mid(serverPrefix.size()).toUpper(), value);
        else if (lower == QLatin1String("cafile"))
            options.caFile = value;
        else if (lower == QLatin1String("dnsserver"))
            options.dnsServer = value;
        else if (lower == QLatin1String("timeout") && value.toInt() > 0)
            options.timeoutSeconds = value.toInt();
        else if (lower == QLatin1String("site"))
            options.site = value;
    }
    return options;
}

}  // namespace qmad::adsi
