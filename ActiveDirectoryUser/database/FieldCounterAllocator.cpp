/*
 * Allocates sequential numbers from named rows of FIELDCOUNTERS through a single prepared query.
 * prepareFieldCounterQuery sets the statement and declares its two parameters once. Each
 * nextFieldCounter call then binds the parameters, reads or creates the row and posts the new
 * value. Failed attempts are retried up to kCounterAttempts times, with a pause between them.
 */
#include "FieldCounterAllocator.h"

#include <QThread>
#include <exception>

#include "DbQuery.h"
#include "SchemaStatements.h"

namespace qmad::database {

void blockingPause(int milliseconds) {
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void prepareFieldCounterQuery(db::DbQuery& query) {
    query.close();
    query.setSql(schema::kSelectFieldCounter);
    query.declareParam(QStringLiteral("tablename"), db::ParamType::String,
                       schema::kFieldCounterParamSize);
    query.declareParam(QStringLiteral("fieldname"), db::ParamType::String,
                       schema::kFieldCounterParamSize);
}

namespace {

// Exactly one row means the counter exists: a stored 7 becomes 8 and is written back. Zero rows or
// several rows cause a fresh row to be appended, starting at 1.
int drawOnce(db::DbQuery& query, const QString& tableName, const QString& fieldName) {
    query.open();
    int answer = 1;
    if (query.recordCount() == 1) {
        answer = query.fieldByName(QStringLiteral("COUNTER")).asInteger() + 1;
        query.edit();
    } else {
        query.append();
        query.fieldByName(QStringLiteral("TABLENAME")).setAsString(tableName);
        query.fieldByName(QStringLiteral("FIELDNAME")).setAsString(fieldName);
    }
    query.fieldByName(QStringLiteral("COUNTER")).setAsInteger(answer);
    query.post();
    return answer;
}

}  // namespace

int nextFieldCounter(db::DbQuery& query, const QString& tableName, const QString& fieldName,
                     const CounterPause& pause) {
    // With three attempts: fail, pause, fail, pause, fail, pause, then -1. The pause also follows
    // the last failure, because the attempt check comes after it.
    for (int attempt = 1;; ++attempt) {
        // Closing also drops whatever a failed attempt left in editing.
        query.close();
        try {
            query.setParam(QStringLiteral("tablename"), tableName);
            query.setParam(QStringLiteral("fieldname"), fieldName);
            return drawOnce(query, tableName, fieldName);
        } catch (const std::exception&) {
            // Another workstation may hold the row; wait and try again.
        }
        if (pause)
            pause(kCounterPauseMs);
        if (attempt == kCounterAttempts)
            return -1;
    }
}

}  // namespace qmad::database
