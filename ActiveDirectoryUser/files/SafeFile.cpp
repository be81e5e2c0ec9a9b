/*
 * Reads and replaces whole files with POSIX calls, so that only a regular file is ever read or
 * replaced. A read opens the path without blocking, judges its type and size with fstat on that
 * same descriptor, and reads one byte past the limit to catch a file that grew. A replace checks
 * the path with lstat, writes a hidden temporary file beside it, flushes it, renames it over the
 * target and then syncs the folder. Every refusal becomes readable text built from strerror or the
 * file's type, and a process-wide test hook can force the write loop to fail.
 */
#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qmad::files {

namespace {

// When nonzero, writeAll fails with this errno before writing a byte; it stays set for every later
// call until setWriteErrorForTesting(0).
int g_writeErrorForTesting = 0;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Any type that is not a link, folder, FIFO or socket falls through to "a device", so character
// and block devices share that text.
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

QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("larger than %1 bytes").arg(maxBytes);
}

// Loops because write may store fewer bytes than asked; a call interrupted by a signal is retried,
// and any other error goes out through error with nothing closed or removed here.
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

FileRead refused(const QString& reason) {
    FileRead result;
    result.status = FileRead::Refused;
    result.reason = reason;
    return result;
}

}  // namespace

FileRead readRegularFile(const QString& path, qint64 maxBytes, Links links) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link is refused, not followed. O_NONBLOCK: a FIFO cannot block the open;
    // it is refused by the type check right after.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(native.constData(), flags);
    // ENOENT gives the default FileRead, whose status is Missing. For other errors the path is
    // examined again (with lstat when links are refused), so a link that O_NOFOLLOW rejected
    // reports "not a plain file (a symbolic link)" instead of the errno text.
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return FileRead();
        struct stat st {};
        const int found = links == Links::Refuse ? ::lstat(native.constData(), &st)
                                                 : ::stat(native.constData(), &st);
        return refused(found == 0 && !S_ISREG(st.st_mode) ? notRegular(st.st_mode)
                                                          : errnoText(error));
    }
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so what is judged is exactly
    // what was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(notRegular(st.st_mode));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return refused(tooLarge(maxBytes));
    }
    // A regular file never blocks; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // One byte beyond the limit: with maxBytes 16 the buffer holds 17, so a file that grew past 16
    // after fstat ends with done at 17 and is refused.
    QByteArray bytes(maxBytes + 1, Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return refused(errnoText(error));
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done > maxBytes)  // it grew since fstat
        return refused(tooLarge(maxBytes));
    // The buffer was sized by the limit, not the file; truncate cuts it to what was read and
    // squeeze gives back the spare capacity.
    bytes.truncate(done);
    bytes.squeeze();
    FileRead result;
    result.status = FileRead::Ok;
    result.bytes = bytes;
    return result;
}

// Uses the same lstat test as replaceFile, so a link, even a dangling one, is named as such, and a
// missing path gives an empty string just like a regular file.
QString replaceRefusal(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return S_ISREG(st.st_mode) ? QString() : notRegular(st.st_mode);
    return errno == ENOENT ? QString() : errnoText(errno);
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* reason) {
    auto fail = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    // A new file gets 0644; an existing file's permission bits are carried over, so a 0600 file
    // stays 0600 once fchmod overrides the temporary file's own mode.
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
    // The temporary name sits in the target's folder, hidden by a leading dot, so the later rename
    // stays within one file system; mkstemps fills in the six X's.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                        info.fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp creates a new file (O_EXCL): it never opens an existing file or link.
    const int fd = ::mkstemps(temp.data(), 0);
    if (fd < 0)
        return fail(errnoText(errno));
    ::fchmod(fd, mode);

    int error = 0;
    bool ok = writeAll(fd, bytes.constData(), bytes.size(), &error);
    // The data must reach the disk before the name points at it. A failing close also counts,
    // since a delayed write error can surface there.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename replaces a name: were the target swapped for a link since the check above, the
    // link itself is replaced, never what it points at.
    if (ok && ::rename(temp.constData(), native.constData()) != 0) {
        ok = false;
        error = errno;
    }
    // Once the temporary exists, every failure removes it, so the folder is left as it was.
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

}  // namespace qmad::files
