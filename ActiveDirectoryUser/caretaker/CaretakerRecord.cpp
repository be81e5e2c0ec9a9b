/*
 * Looks up, fills in and saves the caretaker row of one directory account, and its user row, on
 * three queries the caller owns. prepareCaretakerQueries must run first to give those queries
 * their statements and parameters; CaretakerRecord only holds references to them. open leaves the
 * caretaker row in edit or insert state and opens the matching user rows and the type list. save
 * reads those states to decide which counter numbers to draw, posts the pending rows, records the
 * pending caretaker with the connection and commits. A counter number below 1 throws DbError
 * before anything is posted.
 */
#include "CaretakerRecord.h"

#include <QVariant>

#include "CaretakerRules.h"
#include "CaretakerTexts.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"

namespace qmad::caretaker {

using db::DataSetState;
using db::DbError;
using db::DbQuery;
using db::ParamType;

namespace {

// These names must match the ":name" placeholders in the statements set by
// prepareCaretakerQueries.
const QString kAccountKeyParam = QStringLiteral("vardgivare");
const QString kNameParam = QStringLiteral("vardgivarnamn");
const QString kNumberParam = QStringLiteral("vardgivarenr");

// Table and field pairs handed to the counter function, one pair per kind of new row.
const QString kCaretakerCounterTable = QStringLiteral("VARDGIVARE");
const QString kCaretakerCounterField = QStringLiteral("vardgivarenr");
const QString kUserCounterTable = QStringLiteral("Users");
const QString kUserCounterField = QStringLiteral("LopNr");

// A NULL parameter matches no row: "=" with NULL is never true.
const QVariant kNoMatch;

// An empty function counts as a failed draw. Any answer below 1, such as the -1 of a counter that
// failed, throws with the table and field named, so the caller never sees an unusable number.
int drawNumber(const CounterFunction& nextCounter, const QString& table, const QString& field) {
    const int number = nextCounter ? nextCounter(table, field) : -1;
    if (number < 1)
        throw DbError(counterFailedText(table, field));
    return number;
}

}  // namespace

void prepareCaretakerQueries(DbQuery& caretakers, DbQuery& users, DbQuery& types) {
    caretakers.setSql({QStringLiteral("SELECT * FROM VARDGIVARE"),
                       QStringLiteral("WHERE ADUSERNAME =:vardgivare"),
                       QStringLiteral("OR VARDGIVARE =:vardgivarnamn")});
    // Both text parameters get the same 40-character length, so a name condition is bound as
    // tightly as the key.
    caretakers.declareParam(kAccountKeyParam, ParamType::String, kAccountKeyMaxLength);
    caretakers.declareParam(kNameParam, ParamType::String, kAccountKeyMaxLength);

    users.setSql(
        {QStringLiteral("SELECT * FROM USERS"), QStringLiteral("WHERE SIGN =:vardgivarenr")});
    users.declareParam(kNumberParam, ParamType::Integer);

    types.setSql({QStringLiteral("SELECT * FROM VGTYP")});
}

CaretakerRecord::CaretakerRecord(DbQuery& caretakers, DbQuery& users, DbQuery& types)
    : caretakers_(caretakers), users_(users), types_(types) {}

CaretakerRecord::Lookup CaretakerRecord::open(const QString& accountKey,
                                              const QString& caretakerName) {
    // Closed first so no row of an earlier lookup is reused. On KeyTooLong and Ambiguous the query
    // is left closed, so a later save throws instead of writing.
    caretakers_.close();
    // Cut to 40 characters the key would be stored for, and found as, another account.
    if (!accountKeyFits(accountKey))
        return {Found::KeyTooLong, 0};

    Lookup lookup;
    caretakers_.setParam(kAccountKeyParam, accountKey);
    // The name condition is switched off, so only rows linked by key can match in this first pass.
    caretakers_.setParam(kNameParam, kNoMatch);
    caretakers_.open();
    if (!caretakers_.isEmpty()) {
        // With several rows linked to the key, the first is taken and count tells how many there
        // were.
        lookup = {Found::ByKey, caretakers_.recordCount()};
        caretakers_.first();
        caretakers_.edit();
    } else {
        caretakers_.close();
        caretakers_.setParam(kAccountKeyParam, kNoMatch);
        caretakers_.setParam(kNameParam, caretakerName);
        caretakers_.open();
        const int count = caretakers_.recordCount();
        if (count >= 2) {
            caretakers_.close();
            return {Found::Ambiguous, count};
        }
        if (count == 1) {
            lookup = {Found::ByName, 1};
            caretakers_.edit();
        } else {
            lookup = {Found::New, 0};
            caretakers_.append();
        }
    }

    // Set in every case that reaches here, so a caretaker found by name becomes linked to the key
    // when it is saved.
    caretakers_.fieldByName(QStringLiteral("ADUSERNAME")).setAsString(accountKey);
    caretakers_.fieldByName(QStringLiteral("VARDGIVARE")).setAsString(caretakerName);

    // Only a stored caretaker has user rows; a new one must not take over a row whose SIGN
    // happens to be 0.
    users_.close();
    if (caretakers_.state() == DataSetState::Insert)
        users_.setParam(kNumberParam, kNoMatch);
    else
        users_.setParam(kNumberParam,
                        caretakers_.fieldByName(QStringLiteral("VARDGIVARENR")).asInteger());
    users_.open();

    types_.open();
    return lookup;
}

CaretakerRecord::SaveResult CaretakerRecord::save(db::DbConnection& connection,
                                                  const CounterFunction& nextCounter) {
    if (!caretakers_.isActive())
        throw DbError(noCaretakerRowText(caretakers_.objectName()));
    if (caretakers_.fieldByName(QStringLiteral("TYP")).isNull())
        return SaveResult::TypeMissing;

    // Both numbers first: a number that cannot be drawn must stop OK before any row is
    // written (a row numbered -1 would corrupt the product database).
    const bool newCaretaker = caretakers_.state() == DataSetState::Insert;
    const bool newUser = users_.isActive() && users_.state() == DataSetState::Insert;
    // Example: a new caretaker with a stored user row draws only the caretaker number; the 0
    // stands unused for the other.
    const int caretakerNumber =
        newCaretaker ? drawNumber(nextCounter, kCaretakerCounterTable, kCaretakerCounterField) : 0;
    const int userNumber =
        newUser ? drawNumber(nextCounter, kUserCounterTable, kUserCounterField) : 0;

    if (newCaretaker)
        caretakers_.fieldByName(QStringLiteral("VARDGIVARENR")).setAsInteger(caretakerNumber);
    if (caretakers_.isPending()) {
        caretakers_.post();
        // Its numbers were drawn for this transaction: it cannot simply be made again.
        connection.recordPending(
            {caretakerSavedText(caretakers_.fieldByName(QStringLiteral("ADUSERNAME")).asString()),
             {}});
    }
    // Read after the post, so a new caretaker gives its freshly drawn number and a stored one
    // keeps its own.
    const int number = caretakers_.fieldByName(QStringLiteral("VARDGIVARENR")).asInteger();
    const QString name = caretakers_.fieldByName(QStringLiteral("VARDGIVARE")).asString();

    if (newUser)
        users_.fieldByName(QStringLiteral("LOPNR")).setAsInteger(userNumber);
    if (users_.isActive() && users_.isPending()) {
        // The user row is tied to the caretaker through SIGN, and USNAME keeps at most the last 20
        // characters of the name.
        users_.fieldByName(QStringLiteral("SIGN")).setAsInteger(number);
        users_.fieldByName(QStringLiteral("USNAME")).setAsString(userNameOf(name));
        users_.post();
    }

    // The commit comes only after both rows are posted, so both numbers and both rows belong to
    // one transaction.
    connection.commitAndBegin();
    return SaveResult::Saved;
}

}  // namespace qmad::caretaker
