#include "ChangeHistory.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimeZone>

#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "HistoryChain.h"
#include "HistorySchema.h"
#include "RecordedTables.h"

#ifndef QMAD_VERSION
#define QMAD_VERSION "0"
#endif

namespace qmad::history {

namespace {

const QString kHiddenBefore = QStringLiteral("(dolt)");
const QString kHiddenChanged = QStringLiteral("(ändrat)");
const QString kHiddenUnchanged = QStringLiteral("(oförändrat)");

QJsonValue jsonOf(const QVariant& value) {
    if (value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            return QJsonValue(value.toLongLong());
        default:
            return QJsonValue(value.toString());
    }
}

// The row's columns and values as JSON; a hidden column says only whether it changed.
QVariant valuesText(const RecordedTable& rule, const QStringList& names,
                    const QVector<QVariant>& row, const QStringList& otherNames,
                    const QVector<QVariant>& other, bool isAfter) {
    if (row.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    QJsonObject object;
    for (int i = 0; i < names.size(); ++i) {
        if (columnIndex(rule.hidden, names[i]) < 0) {
            object.insert(names[i], jsonOf(row.value(i)));
            continue;
        }
        if (!isAfter) {
            object.insert(names[i], kHiddenBefore);
            continue;
        }
        const int before = columnIndex(otherNames, names[i]);
        const bool same = before >= 0 && other.value(before) == row.value(i);
        object.insert(names[i], same ? kHiddenUnchanged : kHiddenChanged);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString rowKeyOf(const RecordedTable& rule, const QStringList& names,
                 const QVector<QVariant>& row) {
    if (!rule.fixedKey.isEmpty())
        return rule.fixedKey;
    QStringList parts;
    for (const QString& column : rule.key)
        parts << row.value(columnIndex(names, column)).toString();
    return parts.join(u'/');
}

// The server's UTC time as ISO 8601 text with milliseconds, however the driver hands it over.
QString utcText(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime read = value.toDateTime();
        const QDateTime utc(read.date(), read.time(), Qt::UTC);
        return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    }
    return value.toString();
}

bool sameRow(const QStringList& namesA, const QVector<QVariant>& a, const QStringList& namesB,
             const QVector<QVariant>& b) {
    return namesA == namesB && a == b;
}

}  // namespace

ChangeHistory& ChangeHistory::of(db::DbConnection& connection) {
    if (auto* existing =
            connection.findChild<ChangeHistory*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ChangeHistory(connection);
}

ChangeHistory::ChangeHistory(db::DbConnection& connection)
    : QObject(&connection),
      connection_(connection),
      query_(new db::DbQuery(&connection, QStringLiteral("QCHANGEHISTORY"), this)) {
    connection.setRowChangeHook(this);
}

ChangeHistory::~ChangeHistory() {
    if (connection_.rowChangeHook() == this)
        connection_.setRowChangeHook(nullptr);
}

QString ChangeHistory::refusalText() {
    return QStringLiteral(
        "Ändringshistoriken (tabellen QMADCHANGEHISTORY) finns inte i databasen, så inga "
        "ändringar kan sparas. Låt databasens ägare skapa den genom att öppna databasen med en "
        "inloggning som får skapa tabeller, eller sätt Required=no under [Audit] i journal.ini.");
}

void ChangeHistory::run(const QStringList& lines) {
    query_->close();
    query_->setSql(lines);
    query_->execSQL();
}

// Takes the history lock once per transaction: it is held to the end of the transaction.
void ChangeHistory::takeLockOnce(db::DbConnection& connection) {
    if (locked_.held && locked_.serial == connection.transactionSerial())
        return;
    locked_ = {};
    run(schema::kLockHistory);
    locked_.serial = connection.transactionSerial();
    locked_.held = true;
}

// The session and the chain's head, read once under the lock: while this transaction holds
// the lock, only its own appends move the head.
void ChangeHistory::readSessionAndHead() {
    if (locked_.headRead)
        return;
    query_->close();
    query_->setSql(schema::kSessionAndHead);
    query_->open();
    locked_.login = query_->fieldByName(QStringLiteral("LOGINNAME")).value();
    locked_.now = utcText(query_->fieldByName(QStringLiteral("NOWUTC")).value());
    locked_.headId = query_->fieldByName(QStringLiteral("HISTORYID")).value();
    locked_.headHash = locked_.headId.isNull()
                           ? genesisHash()
                           : query_->fieldByName(QStringLiteral("ROWHASH")).asString().trimmed();
    query_->close();
    locked_.headRead = true;
}

QVector<QVariant> ChangeHistory::readRow(const RecordedTable& rule, const QStringList& names,
                                         const QVector<QVariant>& image, QStringList& readNames) {
    db::DbQuery read(&connection_, QStringLiteral("QCHANGEHISTORYROW"));
    QStringList where;
    for (int i = 0; i < rule.key.size(); ++i) {
        const QString param = QStringLiteral("key%1").arg(i);
        where << rule.key[i] + QStringLiteral(" = :") + param;
        const QVariant value = image.value(columnIndex(names, rule.key[i]));
        const bool integer =
            value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
        read.declareParam(param, integer ? db::ParamType::Integer : db::ParamType::String,
                          integer ? 0 : 255);
        read.setParam(param, value);
    }
    read.setSql({QStringLiteral("SELECT * FROM ") + rule.table,
                 QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "))});
    read.open();
    readNames = read.fieldNames();
    QVector<QVariant> row;
    if (read.recordCount() == 1)
        for (int i = 0; i < read.fieldCount(); ++i)
            row << read.value(i);
    read.close();
    return row;
}

void ChangeHistory::runWrite(db::DbConnection& connection, const db::RowWrite& row,
                             const std::function<void()>& write) {
    const RecordedTable* rule =
        recordedTableOf(row.table, row.names, row.after.isEmpty() ? row.before : row.after);
    if (!rule || state_ == State::NotRecorded) {
        write();
        return;
    }
    if (state_ != State::Ready)
        throw db::DbError(refusalText());
    const bool ownTransaction = !connection.inTransaction();
    if (ownTransaction)
        connection.beginTrans();
    try {
        run({schema::kSaveRowChange});
    } catch (...) {
        if (ownTransaction)
            connection.rollbackTrans();
        throw;
    }
    try {
        takeLockOnce(connection);
        QStringList beforeNames, afterNames;
        QVector<QVariant> before, after;
        if (!row.before.isEmpty())
            before = readRow(*rule, row.names, row.before, beforeNames);
        write();
        if (!row.after.isEmpty())
            after = readRow(*rule, row.names, row.after, afterNames);
        if (!sameRow(beforeNames, before, afterNames, after)) {
            db::RowWrite stored{rule->table, before.isEmpty() ? afterNames : beforeNames, before,
                                after};
            recordChange(*rule, stored, before, after);
        }
    } catch (...) {
        // The savepoint's rollback may take back the head this transaction appended.
        locked_ = {};
        try {
            run({schema::kRollbackRowChange});
        } catch (...) {
            // The change's own error is the one to report.
        }
        if (ownTransaction)
            connection.rollbackTrans();
        throw;
    }
    if (ownTransaction)
        connection.commitTrans();
}

void ChangeHistory::recordChange(const RecordedTable& rule, const db::RowWrite& row,
                                 const QVector<QVariant>& before, const QVector<QVariant>& after) {
    readSessionAndHead();
    const QVariant& login = locked_.login;
    const QVariant& headId = locked_.headId;
    HistoryRow history;
    history.values.resize(ColumnCount);
    history.values[ColId] = headId.isNull() ? 1 : headId.toLongLong() + 1;
    history.values[ColChangedAt] = locked_.now;
    history.values[ColDomainAccount] = account_ ? account_() : QString();
    history.values[ColSqlLogin] =
        login.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(login.toString());
    history.values[ColWorkstation] = QSysInfo::machineHostName();
    history.values[ColProgramVersion] = QStringLiteral(QMAD_VERSION);
    history.values[ColTable] = rule.table;
    history.values[ColRowKey] = rowKeyOf(rule, row.names, after.isEmpty() ? before : after);
    history.values[ColAction] = before.isEmpty()  ? QStringLiteral("INSERT")
                                : after.isEmpty() ? QStringLiteral("DELETE")
                                                  : QStringLiteral("UPDATE");
    history.values[ColBefore] = valuesText(rule, row.names, before, {}, {}, false);
    history.values[ColAfter] = valuesText(rule, row.names, after, row.names, before, true);
    history.values[ColPrevHash] = locked_.headHash;
    history.values[ColRowHash] = rowHash(history);

    query_->setSql(schema::kInsertRow);
    for (int column = 0; column < ColumnCount; ++column)
        query_->declareParam(schema::kColumns[column],
                             column == ColId ? db::ParamType::Integer : db::ParamType::String, 0);
    for (int column = 0; column < ColumnCount; ++column)
        query_->setParam(schema::kColumns[column], history.values[column]);
    query_->execSQL();

    // The row as the database stored it must give the hash it carries, or it would never
    // verify: a value the database changed on the way in fails the change now.
    query_->setSql(schema::kReadRow);
    query_->declareParam(QStringLiteral("id"), db::ParamType::Integer, 0);
    query_->setParam(QStringLiteral("id"), history.values[ColId]);
    query_->open();
    const bool found = query_->recordCount() == 1;
    HistoryRow stored;
    if (found)
        for (const QString& column : schema::kColumns)
            stored.values << query_->fieldByName(column).value();
    query_->close();
    if (!found || rowHash(stored) != stored.text(ColRowHash).trimmed())
        throw db::DbError(QStringLiteral(
            "Ändringshistoriken lagrade inte raden så som den skrevs; ändringen sparades inte."));
    locked_.headId = history.values[ColId];
    locked_.headHash = stored.text(ColRowHash).trimmed();
}

}  // namespace qmad::history
