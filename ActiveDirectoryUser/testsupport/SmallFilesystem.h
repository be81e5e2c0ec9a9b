#pragma once

#include <QString>

// A tiny filesystem of this test process alone, for faults from outside the program: as root
// the process moves into a mount namespace of its own and mounts a small tmpfs, which
// becomes the folder of every temporary file (TMPDIR). Call before QApplication (a process
// with threads cannot change its namespace).
class SmallFilesystem {
public:
    // Empty error() when the filesystem is in place.
    static SmallFilesystem& prepare(int megabytes);
    static SmallFilesystem& instance();
    ~SmallFilesystem();

    QString error() const { return error_; }
    QString folder() const { return folder_; }
    // Takes every free byte with a file of its own; false when that did not fill it.
    bool fill();
    // Gives the space back.
    void free();

private:
    SmallFilesystem() = default;
    QString folder_;
    QString error_;
};
