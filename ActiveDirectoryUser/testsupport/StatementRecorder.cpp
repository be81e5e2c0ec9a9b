/*
 * Records command texts by connecting to the connection's willExecute and executeComplete signals.
 * matching() filters only the started texts, and clear() empties both lists.
 */
#include "StatementRecorder.h"

#include "DbConnection.h"

namespace qmad::testsupport {

StatementRecorder::StatementRecorder(qmad::db::DbConnection* connection, QObject* parent)
    : QObject(parent) {
    // Because the recorder is passed as the context object, Qt drops these connections when the
    // recorder is destroyed.
    connect(connection, &qmad::db::DbConnection::willExecute, this,
            [this](const QString& text) { started_ << text; });
    connect(connection, &qmad::db::DbConnection::executeComplete, this,
            [this](const QString& text) { completed_ << text; });
}

QStringList StatementRecorder::matching(const QString& fragment) const {
    QStringList found;
    for (const QString& text : started_) {
        if (text.contains(fragment, Qt::CaseInsensitive)) {
            found << text;
        }
    }
    return found;
}

void StatementRecorder::clear() {
    started_.clear();
    completed_.clear();
}

}  // namespace qmad::testsupport
