/*
 * Reads the account keys of a rights table once and answers whether an account is among them. read
 * runs the rights query cut off before its WHERE condition and keeps each key twice: as stored and
 * in comparison form. contains brings the asked key to the same form, so both sides are compared
 * the same way.
 */
#include "RightsKeySet.h"

#include "AccountKey.h"
#include "DbConnection.h"
#include "DbQuery.h"

namespace qmad::directory {

QString RightsKeySet::normalized(const QString& key) {
    return qmad::rights::comparableAccountKey(key);
}

RightsKeySet RightsKeySet::read(qmad::db::DbConnection& connection,
                                const QStringList& rightsQueryLines) {
    QStringList lines;
    for (const QString& line : rightsQueryLines) {
        // Stops at the first line whose trimmed text starts with WHERE, case ignored; that line
        // and all later ones are dropped. A query with no such line is run whole.
        if (line.trimmed().startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive))
            break;
        lines.append(line);
    }
    qmad::db::DbQuery query(&connection);
    query.setSql(lines);
    query.open();
    RightsKeySet set;
    const int keyField = query.fieldIndex(QStringLiteral("ADUSERORGROUPNAME"));
    if (keyField < 0)
        query.fieldByName(QStringLiteral("ADUSERORGROUPNAME"));  // throws the missing field
    set.keys_.reserve(query.recordCount());
    for (query.first(); !query.eof(); query.next()) {
        const QString key = query.value(keyField).toString();
        // Keys with the same comparison form collapse into one set entry, while stored_ keeps
        // every row. So size() can be smaller than keys().size().
        set.keys_.insert(normalized(key));
        set.stored_.append(key);
    }
    query.close();
    return set;
}

bool RightsKeySet::contains(const QString& accountKey) const {
    return keys_.contains(normalized(accountKey));
}

}  // namespace qmad::directory
