#pragma once

#include <QString>
#include <functional>

namespace qmad::db {
class DbConnection;
class DbQuery;
}  // namespace qmad::db

namespace qmad::caretaker {

// Draws the next number of a named counter of FIELDCOUNTERS; below 1 when none could be
// drawn (the main window's NextFieldCounter answers -1 then).
using CounterFunction = std::function<int(const QString& tableName, const QString& fieldName)>;

// Gives the editor's three queries their statements and parameters:
//   caretakers  QVARDGIVARE  parameters vardgivare, vardgivarnamn (text 40)
//   users       QUSERS       parameter vardgivarenr (integer)
//   types       QVGTYP
void prepareCaretakerQueries(db::DbQuery& caretakers, db::DbQuery& users, db::DbQuery& types);

// The caretaker record of one directory user on the editor's queries: the caretaker row is
// the current row of `caretakers`, the user row the current row of `users`. No widgets here;
// every database failure throws qmad::db::DbError and leaves the queries as the failing step
// left them.
class CaretakerRecord {
public:
    CaretakerRecord(db::DbQuery& caretakers, db::DbQuery& users, db::DbQuery& types);

    enum class Found {
        ByKey,       // a caretaker linked to the account key (the first one returned)
        ByName,      // the one caretaker carrying the user's full name
        New,         // none: a new caretaker row
        Ambiguous,   // several of that name and none linked: no caretaker row
        KeyTooLong,  // the key does not fit ADUSERNAME: no caretaker row, nothing looked up
    };
    struct Lookup {
        Found found = Found::New;
        int count = 0;  // rows of the deciding lookup
    };

    // Finds the caretaker by account key, else by name, else starts a new one; fills in the
    // key and the name (the row is pending from then on), opens the user row of a stored
    // caretaker (none for a new one) and the type list. A condition that is switched off is
    // bound to NULL, so rows whose name or key is an empty text never match it.
    Lookup open(const QString& accountKey, const QString& caretakerName);

    enum class SaveResult { Saved, TypeMissing };
    // OK: checks the type, draws the numbers of the new rows (all before anything is
    // written, so a counter that fails leaves both tables untouched), writes the pending
    // caretaker and user rows, commits an open transaction and begins a new one.
    SaveResult save(db::DbConnection& connection, const CounterFunction& nextCounter);

private:
    db::DbQuery& caretakers_;
    db::DbQuery& users_;
    db::DbQuery& types_;
};

}  // namespace qmad::caretaker
