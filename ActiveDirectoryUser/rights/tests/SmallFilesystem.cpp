/*
 * Sets up a process-wide small file system for fault tests: when run as root, prepare() moves the
 * process into its own mount namespace, mounts a size-limited tmpfs on a fresh folder under /tmp
 * and points TMPDIR at it, so temporary folders made later land on it. Any failure is kept in
 * error_ and leaves folder_ empty. fill() then uses up every byte with a filler file, free()
 * deletes that file, and the destructor unmounts and removes the folder.
 */
#include "SmallFilesystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

QString filler(const QString& folder) {
    return folder + QStringLiteral("/filler");
}

}  // namespace

// A function-local static, so prepare(), the tests and the destructor at exit all work on the same
// object.
SmallFilesystem& SmallFilesystem::instance() {
    static SmallFilesystem fs;
    return fs;
}

SmallFilesystem& SmallFilesystem::prepare(int megabytes) {
    SmallFilesystem& fs = instance();
    if (geteuid() != 0) {
        fs.error_ = QStringLiteral("a small filesystem needs root (mount namespace and tmpfs)");
        return fs;
    }
    // mkdtemp replaces the XXXXXX in place, so on success pattern holds the path of the created
    // folder.
    char pattern[] = "/tmp/qmad-small-fs-XXXXXX";
    if (!mkdtemp(pattern)) {
        fs.error_ = QStringLiteral("mkdtemp: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return fs;
    }
    // For example, megabytes 8 gives "size=8m,mode=0700".
    const QByteArray options = QByteArray("size=") + QByteArray::number(megabytes) + "m,mode=0700";
    // The order matters: a new mount namespace first, then every mount made private recursively so
    // the tmpfs mount does not propagate out of this process's namespace, then the mount itself;
    // errno is from whichever call failed.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", pattern, "tmpfs", 0, options.constData()) != 0) {
        fs.error_ =
            QStringLiteral("no private tmpfs: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        rmdir(pattern);
        return fs;
    }
    fs.folder_ = QString::fromLocal8Bit(pattern);
    // Overwrites any existing TMPDIR, so temporary folders created after this point go onto the
    // tmpfs.
    setenv("TMPDIR", pattern, 1);
    return fs;
}

SmallFilesystem::~SmallFilesystem() {
    if (folder_.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(folder_);
    // MNT_DETACH unmounts lazily even while files are still open; rmdir then removes the empty
    // mount point.
    umount2(path.constData(), MNT_DETACH);
    rmdir(path.constData());
}

bool SmallFilesystem::fill() {
    const QByteArray path = QFile::encodeName(filler(folder_));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, 'x');
    // Down to single bytes, so that not even a page is left.
    for (qsizetype size = block.size(); size >= 1; size /= 2) {
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    }
    ::close(fd);
    struct statvfs status {};
    // Success only when statvfs reports no available blocks left.
    return statvfs(QFile::encodeName(folder_).constData(), &status) == 0 && status.f_bavail == 0;
}

void SmallFilesystem::free() {
    // Deleting the filler gives all its space back; the faults test's cleanup() calls this after
    // every test.
    QFile::remove(filler(folder_));
}
