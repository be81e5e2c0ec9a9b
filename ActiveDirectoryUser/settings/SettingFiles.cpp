/*
 * Resolves file names taken from settings and checks a certificate-authority file before it is
 * used. settingFilePath makes a relative value relative to the folder of the settings file;
 * caFileProblem returns a short reason text, empty when the file passes, checking the path with
 * stat and then the opened descriptor with fstat.
 */
#include "SettingFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace qmad::settings {

// Example: "certs/ca.pem" beside "/etc/app/journal.ini" gives "/etc/app/certs/ca.pem"; an empty
// value stays empty rather than becoming the folder.
QString settingFilePath(const QString& value, const QString& settingsFile) {
    if (value.isEmpty())
        return value;
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QFileInfo(settingsFile).absoluteDir().absoluteFilePath(value));
}

QString caFileProblem(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    // Reads errno at call time, so it is called right after the failing stat or open.
    const auto systemError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return QStringLiteral("cannot be found: %1").arg(systemError());
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("is not a regular file");
    if (info.st_size > kMaxCaFileBytes)
        return QStringLiteral("is larger than 1 MiB");
    // Opened without waiting, and checked again on what was opened (it may have changed).
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot be read: %1").arg(systemError());
    const bool regular =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxCaFileBytes;
    ::close(fd);
    if (!regular)
        return QStringLiteral("is not a regular file of at most 1 MiB");
    return {};
}

}  // namespace qmad::settings
