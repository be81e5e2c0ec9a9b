#include "SettingsFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qmad::settings {

namespace {

int g_writeErrorForTesting = 0;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

QString notRegular(mode_t mode) {
    return QStringLiteral("not a plain file (%1)").arg(kindOf(mode));
}

bool writeAll(int fd, const char* data, qint64 size, int* error) {
    while (size > 0) {
        if (g_writeErrorForTesting != 0) {
            *error = g_writeErrorForTesting;
            return false;
        }
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced is no failure of ours.
void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

FileRead readSettingsFile(const QString& path) {
    FileRead result;
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link is refused, not followed. O_NONBLOCK: a FIFO cannot block the open;
    // it is refused by the type check right after.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return result;
        }
        result.status = FileRead::Refused;
        struct stat st {};
        result.reason =
            (error == ELOOP || (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)))
                ? QStringLiteral("not a plain file (a symbolic link)")
                : errnoText(error);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = FileRead::Refused;
        result.reason = notRegular(st.st_mode);
        ::close(fd);
        return result;
    }
    if (st.st_size > kMaxFileBytes) {
        result.status = FileRead::Refused;
        result.reason = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        ::close(fd);
        return result;
    }
    // A regular file never blocks; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray bytes(kMaxFileBytes + 1, Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = FileRead::Refused;
            result.reason = errnoText(errno);
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done > kMaxFileBytes) {  // it grew since fstat
        result.status = FileRead::Refused;
        result.reason = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        return result;
    }
    bytes.truncate(done);
    bytes.squeeze();
    result.status = FileRead::Ok;
    result.bytes = bytes;
    return result;
}

bool replaceSettingsFile(const QString& path, const QByteArray& bytes, QString* reason) {
    auto fail = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    mode_t mode = 0644;
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail(notRegular(st.st_mode));
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return fail(errnoText(errno));
    }

    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                        info.fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp creates a new file (O_EXCL): it never opens an existing file or link.
    const int fd = ::mkstemps(temp.data(), 0);
    if (fd < 0)
        return fail(errnoText(errno));
    ::fchmod(fd, mode);

    int error = 0;
    bool ok = writeAll(fd, bytes.constData(), bytes.size(), &error);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.constData(), native.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return fail(errnoText(error));
    }
    syncFolder(folder);
    return true;
}

void setWriteErrorForTesting(int error) {
    g_writeErrorForTesting = error;
}

}  // namespace qmad::settings
