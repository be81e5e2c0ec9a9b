#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace qmad::history {

// One history row with its values as the database stores them, in the order of
// schema::kColumns. A NULL value is a null QVariant.
struct HistoryRow {
    QVector<QVariant> values;

    qint64 id() const { return values.value(0).toLongLong(); }
    QString text(int column) const { return values.value(column).toString(); }
};

// Column positions in schema::kColumns.
enum HistoryColumn {
    ColId,
    ColChangedAt,
    ColDomainAccount,
    ColSqlLogin,
    ColWorkstation,
    ColProgramVersion,
    ColTable,
    ColRowKey,
    ColAction,
    ColBefore,
    ColAfter,
    ColPrevHash,
    ColRowHash,
    ColumnCount
};

// The previous hash of the first row.
QString genesisHash();

// SHA-256 (lower-case hex) over every value of the row but ROWHASH, PREVHASH among them, each
// with its length, so that no two different rows hash alike.
QString rowHash(const HistoryRow& row);

// Walks a chain row by row, in the order of HISTORYID, as the rows are read.
class ChainVerifier {
public:
    enum class Break { None, Edited, Deleted, Inserted };

    // False (and the first break kept) when the row does not extend the chain so far.
    bool add(const HistoryRow& row);

    Break firstBreak() const { return break_; }
    qint64 brokenRowId() const { return brokenId_; }
    // What is wrong with the first broken row, in words.
    QString breakText() const;
    qint64 rowCount() const { return count_; }
    QString headHash() const { return head_; }
    // A head kept earlier: sawExpectedHash() tells whether some row so far carries it.
    void expectHash(const QString& hash) { expected_ = hash.trimmed().toLower(); }
    bool sawExpectedHash() const { return sawExpected_; }

private:
    Break break_ = Break::None;
    qint64 brokenId_ = 0;
    qint64 count_ = 0;
    qint64 lastId_ = 0;
    QString head_ = genesisHash();
    QString expected_;
    bool sawExpected_ = false;
};

}  // namespace qmad::history
