/*
 * Gives a switch row that was just started (query in Insert state) the ACTIVEDIRECTORY table name
 * and its own field name.
 */
#include "SwitchRows.h"

#include "DbQuery.h"

namespace qmad::database {

void nameNewSwitchRow(db::DbQuery& query, const QString& fieldName) {
    if (query.state() != db::DataSetState::Insert)
        return;
    query.fieldByName(QStringLiteral("TABLENAME")).setAsString(QLatin1String(kSwitchTableName));
    query.fieldByName(QStringLiteral("FIELDNAME")).setAsString(fieldName);
}

}  // namespace qmad::database
