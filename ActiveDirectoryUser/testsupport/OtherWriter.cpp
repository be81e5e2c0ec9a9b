/*
 * Simulates a second program writing the database file. The constructor starts a thread that opens
 * the file, takes SQLite's write lock with BEGIN IMMEDIATE, runs the optional statement and
 * reports the outcome through a promise. The thread then sleeps for holdMs and commits or rolls
 * back. holdsLock() waits on that promise, and finish() or the destructor joins the thread.
 */
#include "OtherWriter.h"

#include <sqlite3.h>
#include <chrono>

namespace qmad::testsupport {

OtherWriter::OtherWriter(const QString& path, int holdMs, const QString& statement, End end) {
    std::promise<bool> locked;
    locked_ = locked.get_future();
    thread_ = std::thread([path, holdMs, statement, end, locked = std::move(locked)]() mutable {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok && !statement.isEmpty())
            ok = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) ==
                 SQLITE_OK;
        // The outcome is reported before the sleep, so holdsLock() returns while the lock is still
        // held. It also returns false, instead of hanging, when opening or locking failed.
        locked.set_value(ok);
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        sqlite3_exec(db, end == End::Commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
}

OtherWriter::~OtherWriter() {
    finish();
}

bool OtherWriter::holdsLock() {
    return locked_.get();
}

void OtherWriter::finish() {
    if (thread_.joinable())
        thread_.join();
}

}  // namespace qmad::testsupport
