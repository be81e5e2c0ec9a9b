#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "HistoryChain.h"

namespace qmad::history {

struct RecordedTable;

// One written row of a recorded table as the database held it just before and just after
// the write, within the writing transaction. An empty row is no row (before an insert,
// after a delete).
struct RecordedChange {
    const RecordedTable* rule = nullptr;
    QString domainAccount;
    QStringList beforeNames;
    QVector<QVariant> before;
    QStringList afterNames;
    QVector<QVariant> after;
    // Where to read `after` again while it is unknown: the row image the data set wrote.
    QStringList imageNames;
    QVector<QVariant> afterImage;
    bool afterKnown = true;

    // False when the write left the row exactly as it was.
    bool changedRow() const;
};

// What every history row of one transaction shares: the chain goes on from `prevHash`.
struct HistorySession {
    QString changedAt;  // the server's UTC time
    QVariant sqlLogin;  // null when the server knows no login
    QString workstation;
    QString programVersion;
};

// The history row of `change` (HISTORYID `id`, following `prevHash`), its ROWHASH computed.
HistoryRow historyRowOf(const RecordedChange& change, const HistorySession& session, qint64 id,
                        const QString& prevHash);

}  // namespace qmad::history
