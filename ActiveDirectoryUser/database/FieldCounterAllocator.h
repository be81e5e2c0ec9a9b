#pragma once

#include <QString>
#include <functional>

namespace qmad::db {
class DbQuery;
}

namespace qmad::database {

// Waits between two attempts of the counter allocator.
using CounterPause = std::function<void(int milliseconds)>;

// Blocks the calling thread for the given time without processing events: no handler of
// the window can run in between, so nothing re-enters the allocator or the query while it
// waits (at most three pauses of half a second each).
void blockingPause(int milliseconds);

inline constexpr int kCounterAttempts = 3;
inline constexpr int kCounterPauseMs = 500;

// Gives the query its FIELDCOUNTERS statement and the text parameters tablename/fieldname.
void prepareFieldCounterQuery(db::DbQuery& query);

// Draws the next number of the named counter of FIELDCOUNTERS on a query prepared by
// prepareFieldCounterQuery and stores it (posted, not committed). A NULL counter counts as
// 0; a missing row, or more than one row of that name, gets a new row with 1. Every failure
// is swallowed and retried after a pause; after the third failed attempt the answer is -1.
int nextFieldCounter(db::DbQuery& query, const QString& tableName, const QString& fieldName,
                     const CounterPause& pause = blockingPause);

}  // namespace qmad::database
