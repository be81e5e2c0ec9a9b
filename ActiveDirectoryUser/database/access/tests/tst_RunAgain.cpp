// Statements run again and again on the embedded engine: the same text with new values, after
// its table changed, and what a read leaves behind. The engine keeps what it prepared and
// translated for a text, so these are where a kept statement could go wrong.
#include "DbError.h"
#include "TestDatabase.h"

#include <QTest>
#include <memory>

using namespace qmad::db;
using qmad::testsupport::TestDatabase;

namespace {
const QString kDb = QStringLiteral("PROD");
}

class TstRunAgain : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sameTextRunAgainTakesNewValues();
    void textIsStoredAsQtWritesIt_data();
    void textIsStoredAsQtWritesIt();
    void runAgainAfterTheTableChanged();
    void readsLeaveNoReaderBehind();

private:
    std::unique_ptr<TestDatabase> db_;

    std::unique_ptr<DbQuery> query(const QStringList& sql) { return db_->query(sql); }
};

void TstRunAgain::init() {
    db_ = std::make_unique<TestDatabase>(
        kDb, QStringList{QStringLiteral("CREATE TABLE ITEMS (ID int NOT NULL PRIMARY KEY, NAME "
                                        "varchar(40) NULL, QTY int NULL)"),
                         QStringLiteral("INSERT INTO ITEMS (ID, NAME, QTY) VALUES (1, 'anna', 10)"),
                         QStringLiteral("INSERT INTO ITEMS (ID, NAME, QTY) VALUES (3, 'O''Brien', "
                                        "30)"),
                         QStringLiteral("CREATE TABLE NOKEY (TXT varchar(20) NULL, N int NULL)"),
                         QStringLiteral("CREATE TABLE NOTES (ID int NOT NULL PRIMARY KEY, TXT "
                                        "nvarchar(40) NULL)"),
                         QStringLiteral("INSERT INTO NOKEY (TXT, N) VALUES ('a', 1)")});
    QVERIFY(db_->connection().isEmbedded());
}

void TstRunAgain::cleanup() {
    db_.reset();
}

// A text runs again and again with other values: a parameter declared only after a refused
// run counts, and each spelling of a name sets the same parameter.
void TstRunAgain::sameTextRunAgainTakesNewValues() {
    auto read = query({"SELECT * FROM ITEMS WHERE ID = :id"});
    QVERIFY_THROWS_EXCEPTION(DbError, read->open());
    read->setParam("ID", 1);
    read->open();
    QCOMPARE(read->fieldByName("NAME").asString(), QStringLiteral("anna"));
    read->setParam("Id", 3);
    read->open();
    QCOMPARE(read->fieldByName("NAME").asString(), QStringLiteral("O'Brien"));
    QCOMPARE(read->param("id"), QVariant(3));

    auto write = query({"INSERT INTO ITEMS (ID, NAME, QTY) VALUES (:id, :name, :qty)"});
    write->declareParam("id", ParamType::Integer);
    write->declareParam("name", ParamType::String, 40);
    write->declareParam("qty", ParamType::Integer);
    const QList<QVariantList> rows{
        {4, QStringLiteral("Örjan"), QVariant()}, {5, QVariant(), 5}, {6, QStringLiteral(""), 6}};
    for (const QVariantList& row : rows) {
        write->setParam("id", row[0]);
        write->setParam("name", row[1]);
        write->setParam("qty", row[2]);
        write->execSQL();
    }
    auto stored = query({"SELECT ID, NAME, QTY FROM ITEMS WHERE ID > 3 ORDER BY ID"});
    stored->open();
    QCOMPARE(stored->recordCount(), 3);
    for (const QVariantList& row : rows) {
        QCOMPARE(stored->fieldByName("ID").asInteger(), row[0].toInt());
        QCOMPARE(stored->fieldByName("NAME").isNull(), row[1].isNull());
        QCOMPARE(stored->fieldByName("NAME").asString(), row[1].toString());
        QCOMPARE(stored->fieldByName("QTY").isNull(), row[2].isNull());
        stored->next();
    }
}

// A text bound to a kept statement is stored as the Qt driver stores it: as QString::toUtf8()
// writes it, a surrogate standing alone as '?'.
void TstRunAgain::textIsStoredAsQtWritesIt_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QStringLiteral("anna");
    QTest::newRow("Latin letters") << QString::fromUtf8("Örjan Ærø");
    QTest::newRow("outside the BMP") << QString::fromUtf8("x\U0001F600y");
    QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD800) + u'b';
    QTest::newRow("lone low surrogate, last") << QStringLiteral("a") + QChar(0xDC00);
    QTest::newRow("high surrogate, last") << QStringLiteral("a") + QChar(0xD83D);
}

void TstRunAgain::textIsStoredAsQtWritesIt() {
    QFETCH(QString, text);
    auto write = query({"INSERT INTO NOTES (ID, TXT) VALUES (:id, :txt)"});
    for (int id = 1; id <= 2; ++id) {  // the second time on the kept statement
        write->setParam("id", id);
        write->setParam("txt", text);
        write->execSQL();
    }
    auto stored = query({"SELECT TXT FROM NOTES ORDER BY ID"});
    stored->open();
    QCOMPARE(stored->recordCount(), 2);
    for (; !stored->eof(); stored->next())
        QCOMPARE(stored->fieldByName("TXT").asString(), QString::fromUtf8(text.toUtf8()));
}

// The same statement text after its table gained a column, or was made again with its
// columns in another order, writes where it names; the new column's text rules hold.
void TstRunAgain::runAgainAfterTheTableChanged() {
    auto write = query({"INSERT INTO NOKEY (TXT, N) VALUES (:t, :n)"});
    write->setParam("t", QStringLiteral("first"));
    write->setParam("n", 1);
    write->execSQL();
    auto read = query({"SELECT * FROM NOKEY WHERE N >= :n"});
    read->setParam("n", 1);
    read->open();
    QCOMPARE(read->fieldCount(), 2);
    QCOMPARE(read->recordCount(), 2);
    query({"ALTER TABLE NOKEY ADD NOTE varchar (3) NULL"})->execSQL();
    write->setParam("n", 2);
    write->execSQL();
    read->open();
    QCOMPARE(read->fieldNames(), (QStringList{"TXT", "N", "NOTE"}));
    QCOMPARE(read->recordCount(), 3);
    auto note = query({"INSERT INTO NOKEY (TXT, N, NOTE) VALUES (:t, :n, :note)"});
    note->setParam("t", QStringLiteral("x"));
    note->setParam("n", 3);
    note->setParam("note", QStringLiteral("four"));
    QVERIFY_THROWS_EXCEPTION(DbError, note->execSQL());

    query({"DROP TABLE NOKEY"})->execSQL();
    query({"CREATE TABLE NOKEY (N int NULL, TXT varchar(20) NULL)"})->execSQL();
    write->setParam("t", QStringLiteral("again"));
    write->setParam("n", 4);
    write->execSQL();
    auto stored = query({"SELECT N, TXT FROM NOKEY"});
    stored->open();
    QCOMPARE(stored->recordCount(), 1);
    QCOMPARE(stored->fieldByName("N").asInteger(), 4);
    QCOMPARE(stored->fieldByName("TXT").asString(), QStringLiteral("again"));
}

// Once a read is done, the connection holds no read of the file: another connection can
// checkpoint the write-ahead log to the end, also while the data set stays open.
void TstRunAgain::readsLeaveNoReaderBehind() {
    auto write = query({"INSERT INTO ITEMS (ID, NAME) VALUES (:id, :name)"});
    write->setParam("id", 9);
    write->setParam("name", QStringLiteral("nine"));
    write->execSQL();
    auto read = query({"SELECT * FROM ITEMS WHERE ID >= :id"});
    read->setParam("id", 1);
    read->open();
    QCOMPARE(read->recordCount(), 3);
    QCOMPARE(db_->server().queryScalar(kDb, "PRAGMA wal_checkpoint(TRUNCATE)").toInt(), 0);
    write->setParam("id", 10);
    write->execSQL();
    QCOMPARE(db_->server().queryScalar(kDb, "PRAGMA wal_checkpoint(TRUNCATE)").toInt(), 0);
}

QTEST_MAIN(TstRunAgain)
#include "tst_RunAgain.moc"
