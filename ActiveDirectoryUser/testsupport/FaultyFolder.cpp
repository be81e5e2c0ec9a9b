/*
 * Starts and stops the qmad-faultfs program, which serves a temporary folder over FUSE, and
 * switches its write failures on and off. The constructor checks for root and a mount namespace of
 * the process's own. It then makes "store" and the mount point "served" inside a QTemporaryDir and
 * starts the program with store, mount point, switch file and suffix. It waits until the mount
 * point sits on another device; any failure leaves its reason in error_. failWrites creates the
 * switch file and allowWrites removes it; the destructor stops the server and detaches any mount
 * left behind.
 */
#include "FaultyFolder.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <climits>

#include "FileFaults.h"

namespace qmad::testsupport {

namespace {

// readlink does not add a terminating null, so n bytes are copied; a failure or an empty result
// gives an empty array.
QByteArray linkText(const char* path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// A mount made now is seen by this process (and its children) alone.
bool ownMountNamespace() {
    // Compares this process's namespace link with that of PID 1; if the link cannot be read the
    // answer is false.
    const QByteArray mine = linkText("/proc/self/ns/mnt");
    return !mine.isEmpty() && mine != linkText("/proc/1/ns/mnt");
}

// A mounted folder reports a different st_dev than its parent; if either stat fails the answer is
// false.
bool mountedOn(const QString& folder, const QString& parent) {
    struct stat inner {};
    struct stat outer {};
    return ::stat(QFile::encodeName(folder).constData(), &inner) == 0 &&
           ::stat(QFile::encodeName(parent).constData(), &outer) == 0 &&
           inner.st_dev != outer.st_dev;
}

}  // namespace

FaultyFolder::FaultyFolder(const QString& failingSuffix) {
#ifndef QMAD_FAULTFS_PROGRAM
    Q_UNUSED(failingSuffix);
    error_ = QStringLiteral("qmad-faultfs was not built (no libfuse3-dev)");
#else
    if (::geteuid() != 0) {
        error_ = QStringLiteral("a FUSE mount needs root");
        return;
    }
    if (!ownMountNamespace()) {
        error_ = QStringLiteral("not in a mount namespace of the test's own");
        return;
    }
    const QString store = dir_.filePath(QStringLiteral("store"));
    if (!dir_.isValid() || !QDir().mkdir(store) || !QDir().mkdir(path())) {
        error_ = QStringLiteral("no folders for qmad-faultfs in %1").arg(dir_.path());
        return;
    }
    server_.start(QStringLiteral(QMAD_FAULTFS_PROGRAM),
                  {store, path(), switchPath(), failingSuffix});
    const QDeadlineTimer deadline(10000);
    // Each pass waits up to 20 ms in waitForFinished, which returns early if the program exits;
    // the loop gives up after 10 seconds.
    while (!mountedOn(path(), dir_.path())) {
        if (server_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            error_ = QStringLiteral("qmad-faultfs did not serve %1: %2")
                         .arg(path(), QString::fromLocal8Bit(server_.readAllStandardError()));
            return;
        }
        server_.waitForFinished(20);
    }
#endif
}

FaultyFolder::~FaultyFolder() {
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();  // it unmounts the folder
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    // Detaches a mount that a killed or crashed server left in place.
    if (mountedOn(path(), dir_.path()))
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

QString FaultyFolder::path() const {
    return dir_.filePath(QStringLiteral("served"));
}

QString FaultyFolder::switchPath() const {
    return dir_.filePath(QStringLiteral("fail-writes"));
}

bool FaultyFolder::failWrites() {
    return put(switchPath(), {});
}

bool FaultyFolder::allowWrites() {
    // Also true when the switch file was already absent.
    return QFile::remove(switchPath()) || !QFile::exists(switchPath());
}

}  // namespace qmad::testsupport
