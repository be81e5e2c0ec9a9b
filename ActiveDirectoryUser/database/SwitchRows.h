#pragma once

#include <QString>

namespace qmad::db {
class DbQuery;
}

namespace qmad::database {

// The directory switches are rows of FIELDCOUNTERS named "ACTIVEDIRECTORY" and their own
// FIELDNAME; COUNTER holds 1 (on) or 0 (off).
inline constexpr char kSwitchTableName[] = "ACTIVEDIRECTORY";
inline constexpr char kSwitchActivated[] = "ACTIVATED";
inline constexpr char kSwitchUseSingleSignOn[] = "USESINGLESIGNON";
inline constexpr char kSwitchUseDomain[] = "USEDOMAIN";
inline constexpr char kSwitchUseDnsDomainName[] = "USEDNSDOMAINNAME";

// After a switch box was clicked: when its query has started a new row (the switch had no
// row yet), give that row the switch's name so the next save inserts the right row. Does
// nothing otherwise; never posts.
void nameNewSwitchRow(db::DbQuery& query, const QString& fieldName);

}  // namespace qmad::database
