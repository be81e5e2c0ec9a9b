/*
 * Reads the "DBUser" section of a settings file once and turns its Encrypt and CAFile keys into a
 * db::SqlServerSecurity whose encryption stays required unless Encrypt says "off". The no-argument
 * form reads the application's own settings file from app::iniFilePath().
 */
#include "ServerSecurity.h"

#include "IniFile.h"
#include "LogCategories.h"
#include "Profile.h"
#include "SettingFiles.h"

namespace qmad::database {

db::SqlServerSecurity serverSecurityFromSettings() {
    return serverSecurityFromSettings(app::iniFilePath());
}

db::SqlServerSecurity serverSecurityFromSettings(const QString& path) {
    // One read of the file for both keys; of keys differing in case only, the first counts.
    QString encrypt, caFile;
    bool encryptSeen = false, caFileSeen = false;
    for (const auto& [key, value] : settings::readProfileSection(path, QStringLiteral("DBUser"))) {
        if (!encryptSeen && key.compare(QLatin1String("Encrypt"), Qt::CaseInsensitive) == 0) {
            // Only the text before the first NUL character counts, with its blanks trimmed, so a
            // value that reads as " off " still turns encryption off.
            encrypt = value.section(QChar(0), 0, 0).trimmed();
            encryptSeen = true;
        } else if (!caFileSeen && key.compare(QLatin1String("CAFile"), Qt::CaseInsensitive) == 0) {
            caFile = value.section(QChar(0), 0, 0).trimmed();
            caFileSeen = true;
        }
    }
    db::SqlServerSecurity security;
    // "off" in any letter case clears the flag. An empty value or "require" leaves it true without
    // a message, and any other value is logged and also leaves it true.
    if (encrypt.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        security.requireEncryption = false;
    } else if (!encrypt.isEmpty() &&
               encrypt.compare(QLatin1String("require"), Qt::CaseInsensitive) != 0) {
        // Anything not understood keeps the safe default.
        qCDebug(lcSettings) << "[DBUser] Encrypt refused: neither \"require\" nor \"off\"; "
                               "encryption stays required";
    }
    security.caFile = settings::settingFilePath(caFile, path);
    // toOdbcConnection requires encryption whenever a CA file is set, whatever requireEncryption
    // says. So Encrypt=off together with a CAFile is only logged here, not acted on.
    if (!security.requireEncryption && security.verifiesCertificate())
        qCDebug(lcSettings) << "[DBUser] Encrypt=off ignored: CAFile needs encryption";
    return security;
}

}  // namespace qmad::database
