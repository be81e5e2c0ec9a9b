#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qmad::testsupport {

// A folder whose files can be made unwritable from outside the program while it holds them
// open (permission bits and chattr are checked only when a file is opened, and root passes
// them anyway): qmad-faultfs serves the folder as a FUSE file system and, while told to,
// fails every write to the files whose names end in a suffix with EIO. Needs root, and a
// mount namespace of the test process's own (SmallFilesystem::prepare makes one): the
// machine's other programs never see the mount.
class FaultyFolder {
public:
    explicit FaultyFolder(const QString& failingSuffix);
    ~FaultyFolder();
    FaultyFolder(const FaultyFolder&) = delete;
    FaultyFolder& operator=(const FaultyFolder&) = delete;

    // Empty when the folder is served.
    QString error() const { return error_; }
    QString path() const;
    // From now on writes to those files fail; until allowWrites().
    bool failWrites();
    bool allowWrites();

private:
    QString switchPath() const;

    QTemporaryDir dir_;
    QProcess server_;
    QString error_;
};

}  // namespace qmad::testsupport
