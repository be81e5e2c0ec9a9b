/*
 * Gives the test process a private, size-limited tmpfs. prepare() requires root, makes a temporary
 * folder, unshares the mount namespace and mounts the tmpfs on the folder, then points TMPDIR at
 * it. On failure, folder() stays empty and error() holds the reason. The single instance is a
 * function-local static, so its destructor detaches and removes the folder at process exit.
 */
#include "SmallFilesystem.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "FileFaults.h"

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
    char pattern[] = "/tmp/qmad-small-fs-XXXXXX";
    if (!mkdtemp(pattern)) {
        fs.error_ = QStringLiteral("mkdtemp: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return fs;
    }
    // For 4 megabytes the options are "size=4m,mode=0700".
    const QByteArray options = QByteArray("size=") + QByteArray::number(megabytes) + "m,mode=0700";
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", pattern, "tmpfs", 0, options.constData()) != 0) {
        fs.error_ =
            QStringLiteral("no private tmpfs: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        rmdir(pattern);
        return fs;
    }
    fs.folder_ = QString::fromLocal8Bit(pattern);
    setenv("TMPDIR", pattern, 1);
    return fs;
}

SmallFilesystem::~SmallFilesystem() {
    if (folder_.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(folder_);
    umount2(path.constData(), MNT_DETACH);
    rmdir(path.constData());
}

bool SmallFilesystem::fill() {
    return qmad::testsupport::fillFileSystem(folder_);
}

void SmallFilesystem::free() {
    QFile::remove(folder_ + QStringLiteral("/filler"));
}
