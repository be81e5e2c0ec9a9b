#pragma once

// What tests put at a path where a program expects a regular file, full and tiny file systems,
// and a stand-in for a full disk. Header only, so tests of the lowest libraries can use it
// without this folder's library.

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <functional>

namespace qmad::testsupport {

// A file's bytes; empty when it cannot be read.
inline QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones and leftovers of a write among them.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

enum class UnusualFile { LinkToFile, DanglingLink, Fifo, CharDevice, Folder };

inline const char* unusualFileName(UnusualFile kind) {
    switch (kind) {
        case UnusualFile::LinkToFile:
            return "link to a file";
        case UnusualFile::DanglingLink:
            return "dangling link";
        case UnusualFile::Fifo:
            return "FIFO";
        case UnusualFile::CharDevice:
            return "character device";
        case UnusualFile::Folder:
            return "folder";
    }
    return "";
}

// The refusal a safe writer gives for it.
inline QString unusualFileRefusal(UnusualFile kind) {
    switch (kind) {
        case UnusualFile::LinkToFile:
        case UnusualFile::DanglingLink:
            return QStringLiteral("not a plain file (a symbolic link)");
        case UnusualFile::Fifo:
            return QStringLiteral("not a plain file (a FIFO)");
        case UnusualFile::CharDevice:
            return QStringLiteral("not a plain file (a device)");
        case UnusualFile::Folder:
            return QStringLiteral("not a plain file (a folder)");
    }
    return {};
}

// Makes it at path; links point at `outside`, which a live link's case fills with
// `outsideBytes`. False when this system cannot (a device needs root).
inline bool makeUnusualFile(UnusualFile kind, const QString& path, const QString& outside,
                            const QByteArray& outsideBytes) {
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
        case UnusualFile::LinkToFile: {
            QFile f(outside);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   f.write(outsideBytes) == outsideBytes.size() && QFile::link(outside, path);
        }
        case UnusualFile::DanglingLink:
            return QFile::link(outside, path);
        case UnusualFile::Fifo:
            return ::mkfifo(native.constData(), 0600) == 0;
        case UnusualFile::CharDevice:  // the full device's numbers: a write there fails
            return ::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 7)) == 0;
        case UnusualFile::Folder:
            return QDir().mkdir(path);
    }
    return false;
}

// The file type at path (S_IFLNK, S_IFIFO, ...; 0 when nothing is there).
inline mode_t fileTypeAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Takes every free byte of the file system that holds folder with its file "filler" (down to
// single bytes, so that not even a page is left); false when it is not full after that.
inline bool fillFileSystem(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, 'f');
    for (qsizetype size = block.size(); size >= 1; size /= 2) {
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    }
    ::close(fd);
    struct statvfs status {};
    return ::statvfs(QFile::encodeName(folder).constData(), &status) == 0 && status.f_bavail == 0;
}

// Runs check in a child process with a mount namespace of its own, where a tmpfs with these
// mount options (e.g. "size=64k") is mounted on folder; the child's exit code is the result
// (0 passed; 77 no such file system here: it needs root).
inline int inPrivateTmpfs(const QString& folder, const char* options,
                          const std::function<int(const QString&)>& check) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return 77;
    if (pid == 0) {
        const QByteArray native = QFile::encodeName(folder);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", native.constData(), "tmpfs", 0, options) != 0)
            ::_exit(77);
        ::_exit(check(folder));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// While it lives, no file of this process may grow beyond `bytes`: a write past that fails
// with EFBIG (the signal it would raise is ignored), as a full disk fails a writer.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace qmad::testsupport
