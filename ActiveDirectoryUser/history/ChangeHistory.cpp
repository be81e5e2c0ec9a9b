#include "ChangeHistory.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTimeZone>

#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "HistorySchema.h"
#include "RecordedTables.h"

#ifndef QMAD_VERSION
#define QMAD_VERSION "0"
#endif

namespace qmad::history {

namespace {

// The server's UTC time as ISO 8601 text with milliseconds, however the driver hands it over.
QString utcText(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime read = value.toDateTime();
        const QDateTime utc(read.date(), read.time(), Qt::UTC);
        return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    }
    return value.toString();
}

// Whether a history row as stored still gives the hash it carries. A row stored exactly as
// it was sent does (its hash was made from those values); only one that the database
// changed on the way in has its hash worked out again.
bool storedIntact(const HistoryRow& sent, const HistoryRow& stored) {
    if (stored.id() != sent.id())
        return false;
    for (int column = 0; column < ColumnCount; ++column) {
        const QVariant& was = sent.values.at(column);
        const QVariant& is = stored.values.value(column);
        if (was.isNull() != is.isNull() || was.toString() != is.toString())
            return rowHash(stored) == stored.text(ColRowHash).trimmed();
    }
    return true;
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
      query_(new db::DbQuery(&connection, QStringLiteral("QCHANGEHISTORY"), this)),
      insert_(new db::DbQuery(&connection, QStringLiteral("QCHANGEHISTORYINSERT"), this)) {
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

void ChangeHistory::followTransaction() {
    if (transaction_.serial != connection_.transactionSerial()) {
        transaction_ = {};
        transaction_.serial = connection_.transactionSerial();
    }
}

void ChangeHistory::run(const QStringList& lines) {
    query_->close();
    query_->setSql(lines);
    query_->execSQL();
}

// The lock is held to the end of the transaction.
void ChangeHistory::takeLockOnce() {
    if (transaction_.locked)
        return;
    run(schema::kLockHistory);
    transaction_.locked = true;
}

// The session and the chain's head, read once under the lock: while this transaction holds
// the lock, only its own appends move the head.
void ChangeHistory::readSessionAndHead() {
    if (transaction_.headRead)
        return;
    query_->close();
    query_->setSql(schema::kSessionAndHead);
    query_->open();
    transaction_.login = query_->fieldByName(QStringLiteral("LOGINNAME")).value();
    transaction_.now = utcText(query_->fieldByName(QStringLiteral("NOWUTC")).value());
    const QVariant headId = query_->fieldByName(QStringLiteral("HISTORYID")).value();
    transaction_.headId = headId.isNull() ? 0 : headId.toLongLong();
    transaction_.headHash =
        headId.isNull() ? genesisHash()
                        : query_->fieldByName(QStringLiteral("ROWHASH")).asString().trimmed();
    query_->close();
    transaction_.headRead = true;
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

void ChangeHistory::readAfterValues(RecordedChange& change) {
    change.after = readRow(*change.rule, change.imageNames, change.afterImage, change.afterNames);
    change.afterKnown = true;
}

// A row whose read after its write failed is read before anything else writes in this
// transaction: until then it still holds what that write left (the transaction's locks keep
// other sessions away from it).
void ChangeHistory::readUnknownAfterValues() {
    for (RecordedChange& change : transaction_.waiting)
        if (!change.afterKnown)
            readAfterValues(change);
}

void ChangeHistory::runWrite(db::DbConnection& connection, const db::RowWrite& row,
                             const std::function<db::StoredRow()>& write) {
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
        followTransaction();
        readUnknownAfterValues();
        RecordedChange change;
        change.rule = rule;
        change.domainAccount = account_ ? account_() : QString();
        change.imageNames = row.names;
        change.afterImage = row.after;
        if (!row.before.isEmpty())
            change.before = readRow(*rule, row.names, row.before, change.beforeNames);
        const db::StoredRow stored = write();
        // From here on the write is done: a failed read must not make the data set write it
        // again, so it is read again later instead.
        if (!row.after.isEmpty() && !stored.values.isEmpty()) {
            change.afterNames = stored.names;
            change.after = stored.values;
        } else if (!row.after.isEmpty()) {
            change.afterKnown = false;
            try {
                readAfterValues(change);
            } catch (const db::DbError&) {
            }
        }
        transaction_.waiting.append(change);
        if (ownTransaction)
            connection.commitTrans();
    } catch (...) {
        if (ownTransaction && connection.inTransaction())
            connection.rollbackTrans();
        throw;
    }
}

void ChangeHistory::savepointSet(db::DbConnection&, const QString& name) {
    followTransaction();
    transaction_.savepoints.append({name, transaction_.waiting.size()});
}

void ChangeHistory::savepointRolledBack(db::DbConnection&, const QString& name) {
    followTransaction();
    auto& savepoints = transaction_.savepoints;
    for (qsizetype i = savepoints.size() - 1; i >= 0; --i) {
        if (savepoints[i].name != name)
            continue;
        transaction_.waiting.resize(std::min(transaction_.waiting.size(), savepoints[i].waiting));
        savepoints.resize(i + 1);
        // History rows written after the savepoint are gone with it.
        transaction_.headRead = false;
        return;
    }
}

void ChangeHistory::beforeCommit(db::DbConnection&) {
    followTransaction();
    if (transaction_.waiting.isEmpty())
        return;
    readUnknownAfterValues();
    takeLockOnce();
    run({schema::kSaveHistoryBatch});
    try {
        writeBatch();
    } catch (...) {
        transaction_.headRead = false;
        try {
            run({schema::kRollbackHistoryBatch});
        } catch (...) {
            // The batch's own error is the one to report.
        }
        throw;
    }
}

void ChangeHistory::writeBatch() {
    readSessionAndHead();
    const HistorySession session{transaction_.now, transaction_.login, QSysInfo::machineHostName(),
                                 QStringLiteral(QMAD_VERSION)};
    QVector<HistoryRow> rows;
    QString prevHash = transaction_.headHash;
    for (const RecordedChange& change : std::as_const(transaction_.waiting)) {
        if (!change.changedRow())
            continue;
        rows << historyRowOf(change, session, transaction_.headId + rows.size() + 1, prevHash);
        prevHash = rows.last().text(ColRowHash);
    }
    if (!rows.isEmpty()) {
        for (int from = 0; from < rows.size(); from += schema::kRowsPerInsert)
            insertRows(rows, from, std::min<int>(schema::kRowsPerInsert, rows.size() - from));
        // The rows as the database stored them must give the hashes they carry, or they
        // would never verify: a value the database changed on the way in fails the commit.
        const QVector<HistoryRow> stored = readBack(rows.first().id(), rows.last().id());
        bool intact = stored.size() == rows.size();
        for (int i = 0; intact && i < stored.size(); ++i)
            intact = storedIntact(rows[i], stored[i]);
        if (!intact)
            throw db::DbError(
                QStringLiteral("Ändringshistoriken lagrade inte raden så som den skrevs; "
                               "ändringen sparades inte."));
        transaction_.headId = rows.last().id();
        transaction_.headHash = stored.last().text(ColRowHash).trimmed();
    }
    transaction_.waiting.clear();
    for (Savepoint& savepoint : transaction_.savepoints)
        savepoint.waiting = 0;
}

void ChangeHistory::insertRows(const QVector<HistoryRow>& rows, int from, int count) {
    insert_->setSql(schema::insertRows(count));
    // Each parameter takes its type from its value: HISTORYID an integer, the rest texts.
    // Batches set their parameters row by row from the first, so the data set holds them in
    // that order: a parameter set before is set again by its place.
    for (int row = 0; row < count; ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            const qsizetype place = qsizetype(row) * ColumnCount + column;
            const QVariant& value = rows[from + row].values[column];
            if (place < insert_->paramCount()) {
                insert_->setParamValue(place, value);
            } else {
                insert_->setParam(schema::insertParam(column, row), value);
            }
        }
    }
    insert_->execSQL();
}

QVector<HistoryRow> ChangeHistory::readBack(qint64 first, qint64 last) {
    query_->close();
    query_->setSql(schema::kReadRows);
    query_->declareParam(QStringLiteral("first"), db::ParamType::Integer, 0);
    query_->declareParam(QStringLiteral("last"), db::ParamType::Integer, 0);
    query_->setParam(QStringLiteral("first"), first);
    query_->setParam(QStringLiteral("last"), last);
    query_->open();
    QVector<int> columns;
    for (const QString& column : schema::kColumns)
        columns << columnIndex(query_->fieldNames(), column);
    QVector<HistoryRow> stored;
    stored.reserve(query_->recordCount());
    for (; !query_->eof(); query_->next()) {
        HistoryRow row;
        row.values.reserve(columns.size());
        for (int column : columns)
            row.values << (column >= 0 ? query_->value(column) : QVariant());
        stored << row;
    }
    query_->close();
    return stored;
}

}  // namespace qmad::history
