/*
 * Makes sure the history table exists when a database is opened and sets the connection's
 * ChangeHistory state from the outcome. The table is probed, and created if absent, inside a
 * transaction, with ledger only when the server version allows it. Any failure becomes Missing
 * when history is required and NotRecorded otherwise, together with a failure text for the user.
 */
#include "HistoryUpgrade.h"

#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "HistorySchema.h"

#include <exception>

namespace qmad::history {

namespace {

QVariant singleResult(db::DbQuery& query, const QString& text) {
    // Closing first lets one query object ask several questions in turn.
    query.close();
    query.setSql({text});
    query.open();
    const QVariant result = query.fieldByName(QStringLiteral("RESULT")).value();
    query.close();
    return result;
}

QString askedServerVersion(db::DbConnection& connection) {
    // The embedded engine is not asked; its empty version text makes serverHasLedger false.
    if (connection.isEmbedded())
        return {};
    db::DbQuery query(&connection, QStringLiteral("QSERVERVERSION"));
    return singleResult(query, schema::kServerVersionQuery).toString();
}

}  // namespace

ChangeHistory::State upgradeHistoryTable(db::DbConnection& connection, bool required,
                                         QString& failure,
                                         const ServerVersionQuestion& serverVersion) {
    ChangeHistory& history = ChangeHistory::of(connection);
    db::DbQuery query(&connection, QStringLiteral("QCREATECHANGEHISTORY"));
    try {
        // Starts a transaction only if none is open, but commits whichever is open, including one
        // the caller began.
        if (!connection.inTransaction())
            connection.beginTrans();
        if (singleResult(query, schema::kTableProbe).toInt() == 0) {
            // A question passed in replaces asking the server, so the ledger choice can be set
            // from outside.
            const QString version =
                serverVersion ? serverVersion(connection) : askedServerVersion(connection);
            query.setSql(schema::createTable(schema::serverHasLedger(version)));
            query.execSQL();
        }
        connection.commitTrans();
        history.setState(ChangeHistory::State::Ready);
    } catch (const std::exception& e) {
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        // A DbError gives its own text; any other std::exception gives what(), read as local 8-bit
        // text.
        failure = dbError ? dbError->text() : QString::fromLocal8Bit(e.what());
        // A failing rollback is ignored, so the state is still set and the first failure is the
        // one reported.
        try {
            if (connection.inTransaction())
                connection.rollbackTrans();
        } catch (...) {
        }
        history.setState(required ? ChangeHistory::State::Missing
                                  : ChangeHistory::State::NotRecorded);
    }
    return history.state();
}

QString upgradeFailureText(ChangeHistory::State state, const QString& failure) {
    const QString consequence =
        state == ChangeHistory::State::NotRecorded
            ? QStringLiteral("Ändringar sparas men registreras inte i ändringshistoriken.")
            : QStringLiteral("Inga ändringar kan sparas förrän tabellen finns.");
    // The two line breaks keep the database's own failure text apart from the explanation.
    return QStringLiteral(
               "Det gick inte att skapa tabellen QMADCHANGEHISTORY för "
               "ändringshistoriken! ") +
           consequence + QStringLiteral("\r\r") + failure;
}

QString notRecordedStatusText() {
    return QStringLiteral("Ändringar registreras inte i ändringshistoriken.");
}

}  // namespace qmad::history
