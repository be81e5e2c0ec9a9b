#pragma once

namespace qmad::directory {
class SearchProgress;

// For the life of one directory action (login, search, listing): while the directory module
// waits on the network it calls the progress's wait step, which keeps the screen painted,
// shows the progress window after a moment and abandons the action once "Stoppa" is
// pressed (the module then ends it with E_ABORT). Everything stays on the one thread.
class DirectoryWait {
public:
    explicit DirectoryWait(SearchProgress& progress);
    ~DirectoryWait();
    DirectoryWait(const DirectoryWait&) = delete;
    DirectoryWait& operator=(const DirectoryWait&) = delete;
};

}  // namespace qmad::directory
