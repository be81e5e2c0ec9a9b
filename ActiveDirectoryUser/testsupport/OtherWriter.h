#pragma once

#include <QString>
#include <future>
#include <thread>

namespace qmad::testsupport {

// Another program writing the same database file, on a thread of its own: takes the file's
// write lock, runs `statement` (SQLite, may be empty), holds the lock for `holdMs` and then
// commits or rolls back.
class OtherWriter {
public:
    enum class End { Commit, Rollback };

    OtherWriter(const QString& path, int holdMs, const QString& statement = {},
                End end = End::Commit);
    ~OtherWriter();
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    // Waits until the lock is taken; false when it could not be.
    bool holdsLock();
    // Waits until the writer is done.
    void finish();

private:
    std::future<bool> locked_;
    std::thread thread_;
};

}  // namespace qmad::testsupport
