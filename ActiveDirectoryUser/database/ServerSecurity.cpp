#include "ServerSecurity.h"

#include <QDir>

#include "IniFile.h"
#include "LogCategories.h"
#include "ProgramFolder.h"

namespace qmad::database {

db::SqlServerSecurity serverSecurityFromSettings() {
    return serverSecurityFromSettings(app::iniFilePath());
}

db::SqlServerSecurity serverSecurityFromSettings(const QString& path) {
    db::SqlServerSecurity security;
    const QString encrypt =
        app::readProfileString(path, QStringLiteral("DBUser"), QStringLiteral("Encrypt"), {}, -1)
            .trimmed();
    if (encrypt.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        security.requireEncryption = false;
    } else if (!encrypt.isEmpty() &&
               encrypt.compare(QLatin1String("require"), Qt::CaseInsensitive) != 0) {
        // Anything not understood keeps the safe default.
        qCDebug(lcSettings) << "[DBUser] Encrypt refused: neither \"require\" nor \"off\"; "
                               "encryption stays required";
    }
    const QString caFile =
        app::readProfileString(path, QStringLiteral("DBUser"), QStringLiteral("CAFile"), {}, -1)
            .trimmed();
    if (!caFile.isEmpty())
        security.caFile = QDir::cleanPath(QDir(ProgramFolder()).absoluteFilePath(caFile));
    if (!security.requireEncryption && security.verifiesCertificate())
        qCDebug(lcSettings) << "[DBUser] Encrypt=off ignored: CAFile needs encryption";
    return security;
}

}  // namespace qmad::database
