/*
 * Forwards reading and replacing a settings file to the shared file helpers; reading refuses links
 * and caps the size.
 */
#include "SettingsFile.h"

namespace qmad::settings {

FileRead readSettingsFile(const QString& path) {
    return files::readRegularFile(path, kMaxFileBytes, files::Links::Refuse);
}

bool replaceSettingsFile(const QString& path, const QByteArray& bytes, QString* reason) {
    return files::replaceFile(path, bytes, reason);
}

}  // namespace qmad::settings
