// The hash chain and its verification on rows in memory, and the history table's create
// statement for the server versions the tool meets.
#include <QtTest>

#include "ExpectedStatements.h"
#include "HistoryChain.h"
#include "HistorySchema.h"

using namespace qmad::history;

namespace {

// Builds one sealed row of thirteen values in column order: id, a timestamp whose last seconds
// digit is id modulo 10 (id 3 gives seconds 03), fixed texts, a typed NULL, the given after-image
// and previous hash, and an empty text in the ROWHASH slot that is then overwritten.
HistoryRow makeRow(qint64 id, const QString& previous, const QString& after) {
    HistoryRow row;
    row.values = {id,
                  QStringLiteral("2026-12-13T10:00:0%1.000Z").arg(id % 10),
                  QStringLiteral("CLINIC\\admin"),
                  QVariant(QMetaType::fromType<QString>()),
                  QStringLiteral("ws01"),
                  QStringLiteral("1.70"),
                  QStringLiteral("QUILLMORADACCESS"),
                  QStringLiteral("CLINIC\\anna"),
                  QStringLiteral("UPDATE"),
                  QStringLiteral("{\"QMSIGNRIGHTS\":\"F\"}"),
                  after,
                  previous,
                  QString()};
    // The hash is stored only after every other value is set, so any later change to a value
    // leaves this stored hash stale, which the tamper cases rely on.
    row.values[ColRowHash] = rowHash(row);
    return row;
}

// Each row's previous hash is the stored hash of the row before it, and the first row links to
// `previous`. For example, makeChain(5) gives ids 1 to 5, with row 1 linked to genesisHash() and
// row 2 linked to row 1's hash. The tag and the index make the after-images differ, so chains
// built with different tags get different hashes.
QVector<HistoryRow> makeChain(int length, qint64 firstId = 1, QString previous = genesisHash(),
                              const QString& tag = QStringLiteral("T")) {
    QVector<HistoryRow> rows;
    for (int i = 0; i < length; ++i) {
        rows << makeRow(firstId + i, previous,
                        QStringLiteral("{\"QMSIGNRIGHTS\":\"%1%2\"}").arg(tag).arg(i));
        // `previous` is taken by value, so moving it along the chain leaves the caller's starting
        // hash untouched.
        previous = rows.last().text(ColRowHash);
    }
    return rows;
}

// Walk holds the verifier's verdict: the kind of the first break, the id it was reported at, the
// rows counted as intact, and whether the kept hash was met.
struct Walk {
    ChainVerifier::Break brokenAt;
    qint64 brokenId;
    qint64 count;
    bool sawHead;
};

// Feeds the rows in order to one ChainVerifier and stops at the first row that add() rejects, so
// the count and the break describe the first fault only.
Walk walk(const QVector<HistoryRow>& rows, const QString& keptHead = {}) {
    ChainVerifier verifier;
    verifier.expectHash(keptHead);
    for (const HistoryRow& row : rows)
        if (!verifier.add(row))
            break;
    return {verifier.firstBreak(), verifier.brokenRowId(), verifier.rowCount(),
            verifier.sawExpectedHash()};
}

}  // namespace

class HistoryChainTest : public QObject {
    Q_OBJECT
private slots:
    void hashCoversEveryValueAndTellsNullFromEmpty();
    void hashIsSha256OfTheColumnsAsText();
    void tamperedChainIsFound_data();
    void tamperedChainIsFound();
    void keptHeadRevealsRewrittenEnd();
    void ledgerClauseOnlyFromFakeSqlServer2022Version_data();
    void ledgerClauseOnlyFromFakeSqlServer2022Version();
};

// Rows written by any version must verify in every later one: the hash is SHA-256 over each
// column before ROWHASH as "S<length of its UTF-8>:<its UTF-8>;", or "N;" for NULL.
void HistoryChainTest::hashIsSha256OfTheColumnsAsText() {
    // A QVariant typed as QString but holding no value stands for a database NULL, which the hash
    // writes as "N;" rather than as an empty text.
    const QVariant null(QMetaType::fromType<QString>());
    HistoryRow row;
    row.values = {7,
                  QStringLiteral("2026-12-13T10:00:07.000Z"),
                  QStringLiteral("CLINIC\\åsa"),
                  null,
                  QStringLiteral("ws01"),
                  QStringLiteral("1.70"),
                  QStringLiteral("QUILLMORADACCESS"),
                  QStringLiteral("CLINIC\\åsa"),
                  QStringLiteral("INSERT"),
                  null,
                  QStringLiteral("{\"QMSIGNRIGHTS\":\"T\"}"),
                  genesisHash(),
                  null};
    // The digest is pinned so that any change to the per-column encoding, the column order or the
    // NULL marker fails here; rows already stored would otherwise stop verifying.
    QCOMPARE(rowHash(row),
             QStringLiteral("19c6c33fdd00b7b9bd70d59eae5edc3096f2d3fdacbb02dcaa26f698a4bb0420"));

    // Characters of three and four UTF-8 bytes, and an empty text.
    row.values = {8,
                  QString(QLatin1String("")),
                  QString::fromUtf8("CLINIC\\Łukasz\U0001F600"),
                  QStringLiteral("sa"),
                  QString::fromUtf8("ws€"),
                  QStringLiteral("1.70"),
                  QStringLiteral("T"),
                  QStringLiteral("K"),
                  QStringLiteral("UPDATE"),
                  QStringLiteral("{}"),
                  QStringLiteral("{\"A\":1}"),
                  genesisHash(),
                  null};
    QCOMPARE(rowHash(row),
             QStringLiteral("4e2ad47710bf9869302af37703dc6e3434a336ab2568217140d576e2cd6eade1"));

    // A surrogate standing alone counts as the '?' that Qt's UTF-8 has always made of it.
    HistoryRow lone = row;
    // 0xD800 is a high surrogate with no low surrogate after it.
    lone.values[ColRowKey] = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    HistoryRow asQuestionMark = row;
    asQuestionMark.values[ColRowKey] = QStringLiteral("a?b");
    QCOMPARE(rowHash(lone), rowHash(asQuestionMark));
}

// Checks that every value before ROWHASH feeds the hash, and that the length prefix keeps NULL
// apart from empty and keeps neighbouring values apart.
void HistoryChainTest::hashCoversEveryValueAndTellsNullFromEmpty() {
    const HistoryRow row = makeRow(1, genesisHash(), QStringLiteral("{}"));
    // SHA-256 yields 32 bytes, written as 64 hex characters.
    QCOMPARE(row.text(ColRowHash).size(), 64);
    // Appending "x" to each column in turn must change the hash. The column index is printed so
    // that a failure names the column that the hash skipped.
    for (int column = 0; column < ColRowHash; ++column) {
        HistoryRow changed = row;
        changed.values[column] = changed.text(column) + QStringLiteral("x");
        QVERIFY2(rowHash(changed) != row.text(ColRowHash), qPrintable(QString::number(column)));
    }
    HistoryRow empty = row;
    // An empty text encodes as "S0:;", while the NULL that makeRow puts in the fourth value
    // encodes as "N;", so the two must hash apart.
    empty.values[ColSqlLogin] = QString(QLatin1String(""));
    QVERIFY(rowHash(empty) != row.text(ColRowHash));
    // Moving text from one value into the next gives another hash.
    HistoryRow moved = row;
    // "ws01" plus "1.70" and "ws0" plus "11.70" join to the same characters. The encodings
    // "S4:ws01;S4:1.70;" and "S3:ws0;S5:11.70;" still differ, so the hash differs.
    moved.values[ColWorkstation] = QStringLiteral("ws0");
    moved.values[ColProgramVersion] = QStringLiteral("11.70");
    QVERIFY(rowHash(moved) != row.text(ColRowHash));
}

// Each case gives a tampering code for the switch below, the expected break kind, the id it is
// reported at, and how many rows verified before it.
void HistoryChainTest::tamperedChainIsFound_data() {
    QTest::addColumn<int>("tampering");
    QTest::addColumn<int>("brokenAt");
    QTest::addColumn<qint64>("brokenId");
    QTest::addColumn<qint64>("intactRows");
    QTest::newRow("intact") << 0 << int(ChainVerifier::Break::None) << qint64(0) << qint64(5);
    // The after-image of row 3 is changed but its stored hash is not, so row 3 no longer matches
    // its own hash and rows 1 and 2 stay intact.
    QTest::newRow("row 3 edited") << 1 << int(ChainVerifier::Break::Edited) << qint64(3)
                                  << qint64(2);
    // Row 3 is rehashed so it is consistent in itself, but row 4 still carries row 3's old hash as
    // its previous hash. The fault surfaces at row 4 as an insertion, after three intact rows.
    QTest::newRow("row 3 edited, its hash recomputed")
        << 2 << int(ChainVerifier::Break::Inserted) << qint64(4) << qint64(3);
    // Row 4's previous hash is row 3's hash, which no longer follows row 2, so the gap is reported
    // at row 4.
    QTest::newRow("row 3 deleted")
        << 3 << int(ChainVerifier::Break::Deleted) << qint64(4) << qint64(2);
    // With row 1 removed, row 2's previous hash is not genesisHash(), so nothing verifies.
    QTest::newRow("first row deleted")
        << 4 << int(ChainVerifier::Break::Deleted) << qint64(2) << qint64(0);
    // The appended row points at 64 'f' characters instead of row 5's hash.
    QTest::newRow("row inserted at the end")
        << 5 << int(ChainVerifier::Break::Inserted) << qint64(6) << qint64(5);
}

void HistoryChainTest::tamperedChainIsFound() {
    QFETCH(int, tampering);
    QVector<HistoryRow> rows = makeChain(5);
    switch (tampering) {
        case 1:
            rows[2].values[ColAfter] = QStringLiteral("{\"QMSIGNRIGHTS\":\"T\"}");
            break;
        case 2:
            rows[2].values[ColAfter] = QStringLiteral("{\"QMSIGNRIGHTS\":\"T\"}");
            rows[2].values[ColRowHash] = rowHash(rows[2]);
            break;
        case 3:
            rows.removeAt(2);
            break;
        case 4:
            rows.removeFirst();
            break;
        case 5:
            rows << makeRow(6, QString(64, u'f'), QStringLiteral("{}"));
            break;
    }
    // No kept head is passed, so only the links between the rows are judged.
    const Walk result = walk(rows);
    QTEST(int(result.brokenAt), "brokenAt");
    QTEST(result.brokenId, "brokenId");
    QTEST(result.count, "intactRows");
}

void HistoryChainTest::keptHeadRevealsRewrittenEnd() {
    const QVector<HistoryRow> original = makeChain(5);
    // The kept head is the hash of the row with id 4.
    const QString keptHead = original[3].text(ColRowHash);
    QVERIFY(walk(original, keptHead).sawHead);

    // Rows 4 and 5 rewritten with a valid chain of their own: only the kept head tells.
    QVector<HistoryRow> rewritten = original.mid(0, 3);
    // Ids 4 and 5 are rebuilt onto row 3's hash with the tag "forged", so they link validly but
    // hash differently from the originals, and the original row 4 hash never occurs.
    rewritten << makeChain(2, 4, original[2].text(ColRowHash), QStringLiteral("forged"));
    const Walk forged = walk(rewritten, keptHead);
    QCOMPARE(forged.brokenAt, ChainVerifier::Break::None);
    // All five rows count as intact because each link checks out; only sawHead exposes the
    // rewrite.
    QCOMPARE(forged.count, qint64(5));
    QVERIFY(!forged.sawHead);

    // The last rows deleted: the chain is whole, but it no longer reaches the kept head.
    QVERIFY(!walk(original.mid(0, 3), keptHead).sawHead);
}

// Version strings with a leading 16 or 17 expect the clause; 13, 15, an empty answer and a
// non-numeric text do not.
void HistoryChainTest::ledgerClauseOnlyFromFakeSqlServer2022Version_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("ledger");
    QTest::newRow("2016") << "13.0.5026.0" << false;
    QTest::newRow("2019") << "15.0.2000.5" << false;
    QTest::newRow("2022") << "16.0.1000.6" << true;
    QTest::newRow("2025") << "17.0.800.3" << true;
    QTest::newRow("no answer") << "" << false;
    QTest::newRow("not a version") << "Microsoft SQL Server" << false;
}

void HistoryChainTest::ledgerClauseOnlyFromFakeSqlServer2022Version() {
    QFETCH(QString, version);
    QFETCH(bool, ledger);
    QCOMPARE(schema::serverHasLedger(version), ledger);
    // The statement is built from serverHasLedger's own result, so it is checked against the
    // expected text for the expected flag and cannot pass on a wrong flag.
    QCOMPARE(expected::sent(schema::createTable(schema::serverHasLedger(version))),
             expected::createHistoryTable(ledger));
}

QTEST_GUILESS_MAIN(HistoryChainTest)
#include "tst_historychain.moc"
