#pragma once

namespace qmad::app {

// The application-wide pointer while a database command runs. Not nested: a second
// show before the restore keeps the one wait cursor, and one restore ends it.
class SqlWaitCursor {
public:
    void show();
    void restore();
    bool isShown() const { return shown_; }

private:
    bool shown_ = false;
};

}  // namespace qmad::app
