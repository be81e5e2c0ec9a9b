// The connection and its queries on the embedded engine, against real SQLite files:
// reading, row states, writing back, parameters, transactions and the execute signals.
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "StatementRecorder.h"
#include "TestServer.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace qmad::db;
using qmad::testsupport::StatementRecorder;
using qmad::testsupport::TestServer;

namespace {
// Catalog name used both to create the test database and in the connection string, so the query
// tests and the hand-built connection strings in openErrors refer to the same file.
const QString kDb = QStringLiteral("PROD");
}

// Each slot runs against a fresh database folder and an open connection built in init(). The
// DbQuery objects it makes belong to the slot and are destroyed when it returns.
class TstDbQuerySqlite : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openReadsEveryRowWithFirstCurrent();
    void navigationKeepsLastRowAtEnd();
    void fieldsByNameIgnoreCaseAndPosition();
    void fieldReadsAndConversions();
    void missingTableOrColumnFailsOnOpen_data();
    void missingTableOrColumnFailsOnOpen();
    void editPostWritesThroughKey();
    void settingAFieldNeedsEditOrInsert();
    void cancelRestoresRowAndDropsInsert();
    void insertWritesOnlySetColumns();
    void editOnEmptyResultStartsNewRow();
    void pendingInsertIsNotCounted();
    void closeDropsPendingRow();
    void navigationPostsChangedRow();
    void deleteRemovesRowAtOnce();
    void postFailsWhenRowDeletedByOther();
    void postFailsWhenRowChangedByOther();
    void deleteFailsWhenRowDeletedByOther();
    void tableWithoutKeyUsesAllOriginalValues();
    void postOfJoinIsRefused();
    void parameters_data();
    void parameters();
    void parameterErrors();
    void textComparisonIgnoresCase();
    void locateIgnoresCase_data();
    void locateIgnoresCase();
    void transactionCommitAndRollback();
    void transactionNeverNested();
    void closingConnectionDropsTransaction();
    void ddlInsideTransactionRollsBack();
    void signalsCarryTextAsSent();
    void signalsFollowFailedCommand();
    void debugLogShowsStatementsNeverValues();
    void closingConnectionClosesQueries();
    void openErrors_data();
    void openErrors();
    void fieldSizesAreDeclaredTextLengths_data();
    void fieldSizesAreDeclaredTextLengths();
    void closingForgetsFieldSizes_data();
    void closingForgetsFieldSizes();

private:
    // Declared before connection_, so the connection is destroyed first even without cleanup();
    // cleanup() makes that order explicit.
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<DbConnection> connection_;

    // Every query is named "QTEST" and bound to the current connection. setSql takes the statement
    // as a list of lines; commandText() ends each line with CRLF, so {"SELECT * FROM ITEMS",
    // "WHERE ID =:id"} is sent as "SELECT * FROM ITEMS\r\nWHERE ID =:id\r\n".
    std::unique_ptr<DbQuery> query(const QStringList& sql) {
        auto q = std::make_unique<DbQuery>(connection_.get(), QStringLiteral("QTEST"));
        q->setSql(sql);
        return q;
    }
};

// The ITEMS DDL carries a dbo prefix, a CLUSTERED key and CRLF/tab layout, which the embedded
// engine must accept as written. Row 2 has a NULL QTY and a non-ASCII name, and row 3 has a quote.
// NOKEY has no key, and both its rows share TXT 'a', so only N tells them apart.
void TstDbQuerySqlite::init() {
    server_ = std::make_unique<TestServer>();
    QVERIFY(server_->isValid());
    server_->createDatabaseFromStatements(
        kDb, {QStringLiteral("CREATE TABLE dbo.ITEMS (\r\n\tID int NOT NULL ,\r\n\tNAME varchar "
                             "(40) NULL ,\r\n\tQTY int NULL DEFAULT 7 ,\r\n\tCONSTRAINT PK_ITEMS "
                             "PRIMARY KEY  CLUSTERED\r\n\t(\r\n    ID\r\n\t)\r\n)"),
              QStringLiteral("INSERT INTO ITEMS (ID, NAME, QTY) VALUES (1, 'anna', 10)"),
              QStringLiteral("INSERT INTO ITEMS (ID, NAME, QTY) VALUES (2, 'Åsa', NULL)"),
              QStringLiteral("INSERT INTO ITEMS (ID, NAME, QTY) VALUES (3, 'O''Brien', 30)"),
              QStringLiteral("CREATE TABLE NOKEY (TXT varchar(20) NULL, N int NULL)"),
              QStringLiteral("INSERT INTO NOKEY (TXT, N) VALUES ('a', NULL)"),
              QStringLiteral("INSERT INTO NOKEY (TXT, N) VALUES ('a', 1)")});
    connection_ = std::make_unique<DbConnection>();
    // isEmbedded() must come out true after open(), so this connection string leads to the SQLite
    // file even though a provider name is set.
    connection_->setProvider(QStringLiteral("SQLOLEDB.1"));
    connection_->setConnectionString(server_->connectionString(kDb));
    connection_->open();
    QVERIFY(connection_->isOpen());
    QVERIFY(connection_->isEmbedded());
}

void TstDbQuerySqlite::cleanup() {
    // The connection goes first, so it never points at a server folder that has already been torn
    // down.
    connection_.reset();
    server_.reset();
}

void TstDbQuerySqlite::openReadsEveryRowWithFirstCurrent() {
    // A query is inactive until open(). The two lines are joined with CRLF, and recNo() is
    // zero-based: the first of three rows is 0.
    auto q = query({"SELECT * FROM ITEMS", "ORDER BY ID"});
    QVERIFY(!q->isActive());
    q->open();
    QVERIFY(q->isActive());
    QCOMPARE(q->state(), DataSetState::Browse);
    QCOMPARE(q->recordCount(), 3);
    QCOMPARE(q->recNo(), 0);
    QVERIFY(q->bof());
    QVERIFY(!q->eof());
    QCOMPARE(q->fieldNames(), (QStringList{"ID", "NAME", "QTY"}));
    QCOMPARE(q->fieldByName("ID").asInteger(), 1);
}

void TstDbQuerySqlite::navigationKeepsLastRowAtEnd() {
    // next() on the last row sets eof() but leaves that row current. After reading 1, 2 and 3,
    // recNo() is still 2, and prior() lands on ID 2. last() likewise reports eof() while
    // positioned on ID 3.
    auto q = query({"SELECT * FROM ITEMS ORDER BY ID"});
    q->open();
    QList<int> seen;
    while (!q->eof()) {
        seen << q->fieldByName("ID").asInteger();
        q->next();
    }
    QCOMPARE(seen, (QList<int>{1, 2, 3}));
    QCOMPARE(q->recNo(), 2);
    q->prior();
    QCOMPARE(q->fieldByName("ID").asInteger(), 2);
    q->first();
    QVERIFY(q->bof());
    QCOMPARE(q->fieldByName("ID").asInteger(), 1);
    q->last();
    QVERIFY(q->eof());
    QCOMPARE(q->fieldByName("ID").asInteger(), 3);

    // An empty result is both bof() and eof(), with recNo() -1. Its three columns are still known,
    // and a field read gives NULL instead of throwing.
    auto empty = query({"SELECT * FROM ITEMS WHERE 1 = 0"});
    empty->open();
    QVERIFY(empty->isEmpty());
    QVERIFY(empty->eof());
    QVERIFY(empty->bof());
    QCOMPARE(empty->recNo(), -1);
    QVERIFY(empty->fieldByName("NAME").isNull());
    QCOMPARE(empty->fieldCount(), 3);
}

void TstDbQuerySqlite::fieldsByNameIgnoreCaseAndPosition() {
    // Lookup by name ignores letter case but name() returns the column as declared. fieldIndex()
    // reports a missing name as -1, while fieldByName() and field() throw; index 3 is one past the
    // three columns.
    auto q = query({"SELECT * FROM ITEMS WHERE ID = 3"});
    q->open();
    QCOMPARE(q->fieldByName("name").asString(), QStringLiteral("O'Brien"));
    QCOMPARE(q->fieldByName("Name").name(), QStringLiteral("NAME"));
    QCOMPARE(q->field(2).asInteger(), 30);
    QCOMPARE(q->fieldIndex("qty"), 2);
    QCOMPARE(q->fieldIndex("missing"), -1);
    QVERIFY_THROWS_EXCEPTION(DbError, q->fieldByName("missing"));
    QVERIFY_THROWS_EXCEPTION(DbError, q->field(3));
}

void TstDbQuerySqlite::fieldReadsAndConversions() {
    // Row 2 has QTY NULL, which reads as 0 and as a null QString. Text that is not a number throws
    // on asInteger() instead of reading as 0.
    auto q = query({"SELECT * FROM ITEMS WHERE ID = 2"});
    q->open();
    Field qty = q->fieldByName("QTY");
    QVERIFY(qty.isNull());
    QCOMPARE(qty.asInteger(), 0);
    QCOMPARE(qty.asString(), QString());
    QVERIFY_THROWS_EXCEPTION(DbError, q->fieldByName("NAME").asInteger());
    QCOMPARE(q->fieldByName("NAME").asString(), QStringLiteral("Åsa"));
}

// Each statement fails inside open(), even where WHERE 1 = 0 would return no rows, so the check
// does not depend on the data. The UPDATE row shows that a statement without a result set cannot
// be opened.
void TstDbQuerySqlite::missingTableOrColumnFailsOnOpen_data() {
    QTest::addColumn<QStringList>("sql");
    QTest::newRow("table") << QStringList{"SELECT * FROM NOSUCH", "WHERE 1 = 0"};
    QTest::newRow("column") << QStringList{"SELECT ADUSERNAME FROM ITEMS", "WHERE 1 = 0"};
    QTest::newRow("bracketed column") << QStringList{"SELECT [NOPE] FROM ITEMS"};
    QTest::newRow("no rows returned") << QStringList{"UPDATE ITEMS SET QTY = 1 WHERE 1 = 0"};
}

void TstDbQuerySqlite::missingTableOrColumnFailsOnOpen() {
    QFETCH(QStringList, sql);
    auto q = query(sql);
    // A failed open leaves the query inactive, not half-open.
    QVERIFY_THROWS_EXCEPTION(DbError, q->open());
    QVERIFY(!q->isActive());
}

void TstDbQuerySqlite::editPostWritesThroughKey() {
    // The recorder collects the text of every statement sent on the connection, so the generated
    // SQL can be compared exactly.
    StatementRecorder recorder(connection_.get());
    auto q = query({"SELECT * FROM ITEMS", "WHERE ID = 1"});
    q->open();
    // Spying starts after open(), so only edit() (to Edit) and post() (back to Browse) are
    // counted: 2 signals.
    QSignalSpy states(q.get(), &DbQuery::stateChanged);
    q->edit();
    QCOMPARE(q->state(), DataSetState::Edit);
    q->fieldByName("NAME").setAsString(QStringLiteral("Anna-Karin"));
    q->fieldByName("QTY").clear();
    QCOMPARE(q->fieldByName("NAME").asString(), QStringLiteral("Anna-Karin"));
    // Until post() the change lives only in the query's row buffer; the file still holds 'anna'.
    QCOMPARE(server_->queryScalar(kDb, "SELECT NAME FROM ITEMS WHERE ID = 1").toString(),
             QStringLiteral("anna"));
    q->post();
    QCOMPARE(q->state(), DataSetState::Browse);
    QCOMPARE(states.size(), 2);
    QCOMPARE(q->fieldByName("NAME").asString(), QStringLiteral("Anna-Karin"));
    const QVariantList stored =
        server_->rows(kDb, "SELECT NAME, QTY FROM ITEMS WHERE ID = 1").value(0);
    QCOMPARE(stored.value(0).toString(), QStringLiteral("Anna-Karin"));
    QVERIFY(stored.value(1).isNull());
    // SET lists the changed columns. WHERE holds the key plus the original values of those columns
    // (NAME = 'anna', QTY = 10), so a row changed by someone else matches nothing. Values are
    // bound as ?, never spliced into the text.
    QCOMPARE(recorder.statements().last(),
             QStringLiteral("UPDATE [ITEMS] SET [NAME] = ?, [QTY] = ? WHERE [ID] = ? AND [NAME] = "
                            "? AND [QTY] = ?"));
    // Other rows untouched.
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM ITEMS WHERE QTY IS NULL").toInt(), 2);
}

void TstDbQuerySqlite::settingAFieldNeedsEditOrInsert() {
    // In Browse state both ways of setting a value throw: through a Field and through setValue by
    // index.
    auto q = query({"SELECT * FROM ITEMS"});
    q->open();
    QVERIFY_THROWS_EXCEPTION(DbError, q->fieldByName("NAME").setAsString("x"));
    QVERIFY_THROWS_EXCEPTION(DbError, q->setValue(0, 5));
}

void TstDbQuerySqlite::cancelRestoresRowAndDropsInsert() {
    // After next() the current row is ID 2. cancel() puts back 'Åsa' and keeps the position at
    // recNo() 1.
    auto q = query({"SELECT * FROM ITEMS ORDER BY ID"});
    q->open();
    q->next();
    q->edit();
    q->fieldByName("NAME").setAsString("changed");
    q->cancel();
    QCOMPARE(q->state(), DataSetState::Browse);
    QCOMPARE(q->fieldByName("NAME").asString(), QStringLiteral("Åsa"));
    QCOMPARE(q->recNo(), 1);

    // insert() opens a blank pending row. cancel() drops it and returns to ID 2, which was current
    // before; no statement reaches the file, so the count stays 3.
    q->insert();
    QCOMPARE(q->state(), DataSetState::Insert);
    QVERIFY(q->fieldByName("ID").isNull());
    q->fieldByName("ID").setAsInteger(9);
    q->cancel();
    QCOMPARE(q->recordCount(), 3);
    QCOMPARE(q->fieldByName("ID").asInteger(), 2);
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM ITEMS").toInt(), 3);
}

void TstDbQuerySqlite::insertWritesOnlySetColumns() {
    StatementRecorder recorder(connection_.get());
    // append() followed by post() inserts only the columns that were set. QTY is left out, so the
    // database applies its DEFAULT 7.
    auto q = query({"SELECT * FROM ITEMS"});
    q->open();
    q->append();
    q->fieldByName("ID").setAsInteger(4);
    q->fieldByName("NAME").setAsString(QStringLiteral("Örjan"));
    q->post();
    // The insert, then the row read back by its key.
    QCOMPARE(recorder.statements().mid(recorder.statements().size() - 2),
             (QStringList{QStringLiteral("INSERT INTO [ITEMS] ([ID], [NAME]) VALUES (?, ?)"),
                          QStringLiteral("SELECT * FROM [ITEMS] WHERE [ID] = ?")}));
    // The row read back by key replaces the in-memory row, so the count grows to 4 and QTY shows
    // the stored default.
    QCOMPARE(q->recordCount(), 4);
    QCOMPARE(q->fieldByName("NAME").asString(), QStringLiteral("Örjan"));
    QCOMPARE(q->fieldByName("QTY").asInteger(), 7);  // read back: the default, as stored
    // QTY got its database default, not NULL.
    QCOMPARE(server_->rows(kDb, "SELECT NAME, QTY FROM ITEMS WHERE ID = 4").value(0),
             (QVariantList{QStringLiteral("Örjan"), 7}));

    // The key taken twice: the database refuses, the row stays pending with its values.
    q->insert();
    q->fieldByName("ID").setAsInteger(4);
    QVERIFY_THROWS_EXCEPTION(DbError, q->post());
    QCOMPARE(q->state(), DataSetState::Insert);
    QCOMPARE(q->fieldByName("ID").asInteger(), 4);
}

void TstDbQuerySqlite::editOnEmptyResultStartsNewRow() {
    // No row has ID 99, so edit() on the empty result switches to Insert instead of failing.
    // post() then writes a new row.
    auto q = query({"SELECT * FROM ITEMS", "WHERE ID = 99"});
    q->open();
    QVERIFY(q->isEmpty());
    q->edit();
    QCOMPARE(q->state(), DataSetState::Insert);
    q->fieldByName("ID").setAsInteger(99);
    q->post();
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM ITEMS WHERE ID = 99").toInt(), 1);
}

void TstDbQuerySqlite::pendingInsertIsNotCounted() {
    // A pending insert is not counted: recordCount() stays 0 while isPending() is true.
    auto q = query({"SELECT * FROM ITEMS WHERE ID = 99"});
    q->open();
    q->insert();
    QCOMPARE(q->recordCount(), 0);
    QVERIFY(q->isPending());
}

void TstDbQuerySqlite::closeDropsPendingRow() {
    // close() discards both a pending insert (ID 50) and a pending edit ('lost') without posting.
    // The final count of 0 covers both.
    auto q = query({"SELECT * FROM ITEMS"});
    q->open();
    q->insert();
    q->fieldByName("ID").setAsInteger(50);
    q->close();
    QCOMPARE(q->state(), DataSetState::Inactive);
    q->open();
    q->edit();
    q->fieldByName("NAME").setAsString("lost");
    q->close();
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM ITEMS WHERE ID = 50 OR NAME = 'lost'")
                 .toInt(),
             0);
}

void TstDbQuerySqlite::navigationPostsChangedRow() {
    // Moving off a changed row posts it first, so QTY 11 is in the file before next() returns.
    auto q = query({"SELECT * FROM ITEMS ORDER BY ID"});
    q->open();
    q->edit();
    q->fieldByName("QTY").setAsInteger(11);
    q->next();
    QCOMPARE(q->state(), DataSetState::Browse);
    QCOMPARE(server_->queryScalar(kDb, "SELECT QTY FROM ITEMS WHERE ID = 1").toInt(), 11);
    // The edit on ID 2 sets nothing, so next() leaves Edit without writing and lands on ID 3 in
    // Browse.
    q->edit();  // untouched edit: dropped, nothing written
    q->next();
    QCOMPARE(q->state(), DataSetState::Browse);
}

void TstDbQuerySqlite::deleteRemovesRowAtOnce() {
    // A delete is written immediately, with a WHERE on the key alone, unlike the
    // key-plus-originals WHERE of an update.
    StatementRecorder recorder(connection_.get());
    auto q = query({"SELECT * FROM ITEMS ORDER BY ID"});
    q->open();
    // Deleting the middle row (ID 2) makes the following row, ID 3, current. Deleting ID 3, now
    // last, falls back to ID 1. Removing ID 1 leaves the result empty and at eof, and a further
    // delete throws.
    q->next();
    q->deleteRecord();
    QCOMPARE(recorder.statements().last(), QStringLiteral("DELETE FROM [ITEMS] WHERE [ID] = ?"));
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->fieldByName("ID").asInteger(), 3);
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM ITEMS WHERE ID = 2").toInt(), 0);
    q->deleteRecord();
    QCOMPARE(q->fieldByName("ID").asInteger(), 1);
    q->deleteRecord();
    QVERIFY(q->isEmpty());
    QVERIFY(q->eof());
    QVERIFY_THROWS_EXCEPTION(DbError, q->deleteRecord());
}

void TstDbQuerySqlite::postFailsWhenRowDeletedByOther() {
    // The row is gone from the file, so the UPDATE matches nothing and post() throws. The query
    // stays in Edit with the change kept, and nothing is inserted in its place.
    auto q = query({"SELECT * FROM ITEMS WHERE ID = 1"});
    q->open();
    QCOMPARE(server_->exec(kDb, "DELETE FROM ITEMS WHERE ID = 1"), 1);
    q->edit();
    q->fieldByName("NAME").setAsString("mine");
    QVERIFY_THROWS_EXCEPTION(DbError, q->post());
    QCOMPARE(q->state(), DataSetState::Edit);
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM ITEMS WHERE ID = 1").toInt(), 0);
}

void TstDbQuerySqlite::postFailsWhenRowChangedByOther() {
    // Original QTY is 30. After the outside change to 31, the WHERE on QTY = 30 matches nothing,
    // so post() throws and 31 stays stored.
    auto q = query({"SELECT * FROM ITEMS WHERE ID = 3"});
    q->open();
    server_->exec(kDb, "UPDATE ITEMS SET QTY = 31 WHERE ID = 3");
    q->edit();
    q->fieldByName("QTY").setAsInteger(32);
    QVERIFY_THROWS_EXCEPTION(DbError, q->post());
    QCOMPARE(server_->queryScalar(kDb, "SELECT QTY FROM ITEMS WHERE ID = 3").toInt(), 31);
}

void TstDbQuerySqlite::deleteFailsWhenRowDeletedByOther() {
    // The DELETE matches nothing, so deleteRecord() throws and the row stays in the result: count
    // 1.
    auto q = query({"SELECT * FROM ITEMS WHERE ID = 2"});
    q->open();
    server_->exec(kDb, "DELETE FROM ITEMS WHERE ID = 2");
    QVERIFY_THROWS_EXCEPTION(DbError, q->deleteRecord());
    QCOMPARE(q->recordCount(), 1);
}

void TstDbQuerySqlite::tableWithoutKeyUsesAllOriginalValues() {
    // NOKEY has no key, so the WHERE uses every original value. The original N is NULL and is
    // compared with IS NULL, because = ? with NULL never matches. SQLite sorts NULL first, so the
    // NULL row is current after open(). The row with N = 1 shares TXT 'a' and is untouched: the
    // result holds 1 and the new 5.
    StatementRecorder recorder(connection_.get());
    auto q = query({"SELECT * FROM NOKEY ORDER BY N"});
    q->open();
    QVERIFY(q->fieldByName("N").isNull());
    q->edit();
    q->fieldByName("N").setAsInteger(5);
    q->post();
    QCOMPARE(recorder.statements().last(),
             QStringLiteral("UPDATE [NOKEY] SET [N] = ? WHERE [TXT] = ? AND [N] IS NULL"));
    QCOMPARE(server_->rows(kDb, "SELECT N FROM NOKEY ORDER BY N"), (QList<QVariantList>{{1}, {5}}));
}

void TstDbQuerySqlite::postOfJoinIsRefused() {
    // A comma join has no single table to write to. edit() and setValue() still work in memory,
    // and only post() is refused.
    auto q = query({"SELECT A.NAME, B.N FROM ITEMS A, NOKEY B"});
    q->open();
    q->edit();
    q->setValue(0, "x");
    QVERIFY_THROWS_EXCEPTION(DbError, q->post());
}

void TstDbQuerySqlite::parameters_data() {
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<int>>("ids");

    // The type column holds ParamType as int; parameters() casts it back.
    const int text = int(ParamType::String);
    const int integer = int(ParamType::Integer);
    QTest::newRow("text") << QStringList{"SELECT * FROM ITEMS", "WHERE NAME =:n"} << "n" << text
                          << QVariant("anna") << QList<int>{1};
    QTest::newRow("text with quote") << QStringList{"SELECT * FROM ITEMS", "WHERE NAME =:n"} << "n"
                                     << text << QVariant("O'Brien") << QList<int>{3};
    // The whole string is bound as one value, so it equals no name and returns nothing.
    QTest::newRow("injection stays a value")
        << QStringList{"SELECT * FROM ITEMS", "WHERE NAME =:n"} << "n" << text
        << QVariant("x' OR '1'='1") << QList<int>{};
    // ':n' inside the quoted literal 'a:b' is not taken as a parameter, and the bound value ":n"
    // equals no name.
    QTest::newRow("value with a colon")
        << QStringList{"SELECT * FROM ITEMS", "WHERE NAME = :n OR NAME = 'a:b'"} << "n" << text
        << QVariant(":n") << QList<int>{};
    // NULL compared with = matches nothing, while the IS NULL test picks out ID 2.
    QTest::newRow("null matches nothing") << QStringList{"SELECT * FROM ITEMS", "WHERE QTY = :q"}
                                          << "q" << integer << QVariant() << QList<int>{};
    QTest::newRow("null tested") << QStringList{"SELECT * FROM ITEMS",
                                                "WHERE (:q IS NULL AND QTY IS NULL)"}
                                 << "q" << integer << QVariant() << QList<int>{2};
    // The parameter is declared as "Q" but written :q, so names match regardless of case. QTY >=
    // 10 keeps IDs 1 and 3; ID 2's NULL drops out.
    QTest::newRow("integer") << QStringList{"SELECT * FROM ITEMS", "WHERE QTY >= :q ORDER BY ID"}
                             << "Q" << integer << QVariant(10) << QList<int>{1, 3};
    // The text " 2 " is converted to the integer 2 when the query opens.
    QTest::newRow("integer from text") << QStringList{"SELECT * FROM ITEMS", "WHERE ID = :id"}
                                       << "id" << integer << QVariant(" 2 ") << QList<int>{2};
    // One value fills both uses: with id 3 the condition is ID = 3 OR QTY = 30, and both parts hit
    // row 3, which is listed once.
    QTest::newRow("used twice") << QStringList{"SELECT * FROM ITEMS",
                                               "WHERE ID = :id OR QTY = :id * 10 ORDER BY ID"}
                                << "id" << integer << QVariant(3) << QList<int>{3};
}

void TstDbQuerySqlite::parameters() {
    QFETCH(QStringList, sql);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QList<int>, ids);
    auto q = query(sql);
    // 40 is the declared text length. param() must return the value exactly as set, before any
    // conversion.
    q->declareParam(name, ParamType(type), 40);
    q->setParam(name, value);
    QCOMPARE(q->param(name), value);
    q->open();
    QList<int> found;
    for (; !q->eof(); q->next()) {
        found << q->fieldByName("ID").asInteger();
    }
    QCOMPARE(found, ids);
}

void TstDbQuerySqlite::parameterErrors() {
    auto undeclared = query({"SELECT * FROM ITEMS WHERE ID = :id"});
    // Running with an undeclared :id fails when the query opens.
    QVERIFY_THROWS_EXCEPTION(DbError, undeclared->open());

    auto notNumber = query({"SELECT * FROM ITEMS WHERE ID = :id"});
    notNumber->declareParam("id", ParamType::Integer);
    notNumber->setParam("id", "1 OR 1=1");
    // The text is checked as an integer when the query opens, not by setParam. "1 OR 1=1" is not a
    // number, so open() throws instead of running the condition.
    QVERIFY_THROWS_EXCEPTION(DbError, notNumber->open());

    auto tooBig = query({"SELECT * FROM ITEMS WHERE ID = :id"});
    tooBig->declareParam("id", ParamType::Integer);
    // 2^40 = 1099511627776 is refused by an Integer parameter, and open() throws.
    tooBig->setParam("id", qlonglong(1) << 40);
    QVERIFY_THROWS_EXCEPTION(DbError, tooBig->open());
}

void TstDbQuerySqlite::textComparisonIgnoresCase() {
    // 'ANNA' matches the stored 'anna': text comparison on this engine ignores letter case.
    auto q = query({"SELECT * FROM ITEMS", "WHERE NAME = 'ANNA'"});
    q->open();
    QCOMPARE(q->recordCount(), 1);
    // The key of a text column is unique regardless of letter case, as on the server.
    auto k = query({"CREATE TABLE K (NAME varchar(20) NOT NULL PRIMARY KEY)"});
    k->execSQL();
    // "\\" in C++ is a single backslash in the SQL. The second name differs only in case, so the
    // key refuses it.
    k->setSql({"INSERT INTO K (NAME) VALUES ('DOM\\User')"});
    k->execSQL();
    k->setSql({"INSERT INTO K (NAME) VALUES ('dom\\user')"});
    QVERIFY_THROWS_EXCEPTION(DbError, k->execSQL());
}

void TstDbQuerySqlite::locateIgnoresCase_data() {
    // locate() matches the whole value, ignoring case, including non-ASCII letters. When nothing
    // matches, the cursor stays on the first row (ID 1), where open() left it.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("id");
    QTest::newRow("upper") << "ANNA" << true << 1;
    QTest::newRow("non-ASCII letters") << "åSA" << true << 2;
    QTest::newRow("quote") << "o'brien" << true << 3;
    QTest::newRow("missing") << "bo" << false << 1;
    QTest::newRow("part only") << "ann" << false << 1;
}

void TstDbQuerySqlite::locateIgnoresCase() {
    QFETCH(QString, value);
    QFETCH(bool, found);
    QFETCH(int, id);
    auto q = query({"SELECT * FROM ITEMS ORDER BY ID"});
    q->open();
    QCOMPARE(q->locate("name", value), found);
    QCOMPARE(q->fieldByName("ID").asInteger(), id);
}

void TstDbQuerySqlite::transactionCommitAndRollback() {
    // The UPDATE runs inside the connection's transaction, so rolling back restores QTY 10.
    auto q = query({"UPDATE ITEMS SET QTY = 100 WHERE ID = 1"});
    QVERIFY(!connection_->inTransaction());
    connection_->beginTrans();
    QVERIFY(connection_->inTransaction());
    q->execSQL();
    connection_->rollbackTrans();
    QVERIFY(!connection_->inTransaction());
    QCOMPARE(server_->queryScalar(kDb, "SELECT QTY FROM ITEMS WHERE ID = 1").toInt(), 10);

    connection_->beginTrans();
    q->execSQL();
    // A delete through another query joins the same transaction. After commit, both the QTY 100
    // and the removal of ID 2 (count 2) are kept.
    auto r = query({"SELECT * FROM ITEMS WHERE ID = 2"});
    r->open();
    r->deleteRecord();
    connection_->commitTrans();
    QCOMPARE(server_->queryScalar(kDb, "SELECT QTY FROM ITEMS WHERE ID = 1").toInt(), 100);
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM ITEMS").toInt(), 2);

    // Without a transaction a write is final at once.
    q->setSql({"UPDATE ITEMS SET QTY = 5 WHERE ID = 3"});
    q->execSQL();
    QCOMPARE(server_->queryScalar(kDb, "SELECT QTY FROM ITEMS WHERE ID = 3").toInt(), 5);
}

void TstDbQuerySqlite::transactionNeverNested() {
    // A second begin throws and leaves the first transaction open. commit and rollback with no
    // transaction throw, as does begin on a closed connection.
    connection_->beginTrans();
    QVERIFY_THROWS_EXCEPTION(DbError, connection_->beginTrans());
    QVERIFY(connection_->inTransaction());
    connection_->commitTrans();
    QVERIFY_THROWS_EXCEPTION(DbError, connection_->commitTrans());
    QVERIFY_THROWS_EXCEPTION(DbError, connection_->rollbackTrans());
    connection_->close();
    QVERIFY_THROWS_EXCEPTION(DbError, connection_->beginTrans());
}

void TstDbQuerySqlite::closingConnectionDropsTransaction() {
    // Closing with an open transaction discards its work, so all 3 rows remain. A reopened
    // connection starts with no transaction.
    connection_->beginTrans();
    query({"DELETE FROM ITEMS"})->execSQL();
    connection_->close();
    QVERIFY(!connection_->inTransaction());
    QVERIFY(!connection_->isOpen());
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM ITEMS").toInt(), 3);
    connection_->open();
    QVERIFY(!connection_->inTransaction());
}

void TstDbQuerySqlite::ddlInsideTransactionRollsBack() {
    // DDL is rolled back too: LATER is missing from sqlite_master, and ITEMS keeps its 3 columns
    // even though the ALTER added two in one statement.
    connection_->beginTrans();
    query({"CREATE TABLE dbo.LATER (", "\tA varchar (5) NOT NULL", ")"})->execSQL();
    query({"ALTER TABLE ITEMS", " ADD X varchar(1) NULL,", " Y varchar(1) NULL"})->execSQL();
    connection_->rollbackTrans();
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'LATER'")
                 .toInt(),
             0);
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM pragma_table_info('ITEMS')").toInt(),
             3);
}

void TstDbQuerySqlite::signalsCarryTextAsSent() {
    // Both signals carry the text as sent: the user's statement with its :id placeholder and CRLF
    // line ends, and the generated UPDATE and DELETE with ? placeholders. The three commands are
    // open, post and delete.
    QSignalSpy before(connection_.get(), &DbConnection::willExecute);
    QSignalSpy after(connection_.get(), &DbConnection::executeComplete);
    auto q = query({"SELECT * FROM ITEMS", "WHERE ID =:id"});
    q->declareParam("id", ParamType::Integer);
    q->setParam("id", 1);
    QCOMPARE(q->commandText(), QStringLiteral("SELECT * FROM ITEMS\r\nWHERE ID =:id\r\n"));
    q->open();
    q->edit();
    q->fieldByName("QTY").setAsInteger(12);
    q->post();
    q->deleteRecord();
    const QStringList expected{
        QStringLiteral("SELECT * FROM ITEMS\r\nWHERE ID =:id\r\n"),
        QStringLiteral("UPDATE [ITEMS] SET [QTY] = ? WHERE [ID] = ? AND [QTY] = ?"),
        QStringLiteral("DELETE FROM [ITEMS] WHERE [ID] = ?")};
    QCOMPARE(before.size(), 3);
    QCOMPARE(after.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(before.at(i).at(0).toString(), expected[i]);
        QCOMPARE(after.at(i).at(0).toString(), expected[i]);
    }
}

namespace {
// The message handler is a plain function with no context, so the capture target is a file-level
// pointer. It is null outside the log test, so stray messages are dropped.
QStringList* capturedLog = nullptr;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
    // Only the qmad.database category is kept; everything else is swallowed and not passed on to
    // the previous handler.
    if (capturedLog && qstrcmp(context.category, "qmad.database") == 0) {
        *capturedLog << text;
    }
}
}  // namespace

// With qmad.database switched on, the engine, the file and each statement's text and time are
// logged; a value bound to a statement (a stored password text) never is.
void TstDbQuerySqlite::debugLogShowsStatementsNeverValues() {
    // A distinctive string is bound both as a parameter and as an inserted field value; it must
    // appear nowhere in the log.
    const QString secret = QStringLiteral("c2ZbbzY5YQCyj4oaniU");
    QStringList log;
    capturedLog = &log;
    // Debug output for qmad.database is off by default and is switched on only for this test.
    QLoggingCategory::setFilterRules(QStringLiteral("qmad.database.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    // The guard puts back the handler, the filter rules and the pointer if the test leaves early
    // through a failed check or an exception.
    auto restore = qScopeGuard([&] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        capturedLog = nullptr;
    });
    // The log must show the database path, and the open in init() ran before capture started, so
    // this call is expected to log the file.
    connection_->open();
    auto q = query({"SELECT * FROM ITEMS WHERE NAME = :name"});
    q->declareParam(QStringLiteral("name"), ParamType::String, 40);
    q->setParam(QStringLiteral("name"), secret);
    q->open();
    q->insert();
    q->fieldByName("ID").setAsInteger(9);
    q->fieldByName("NAME").setAsString(secret);
    q->post();
    // On the normal path the restoring is done by hand before the checks, so nothing logged while
    // they run joins the capture.
    restore.dismiss();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    capturedLog = nullptr;

    const QString all = log.join(u'\n');
    // The log must show the file, the generated INSERT and a timing in ms, but not the bound
    // value.
    QVERIFY2(all.contains(server_->databasePath(kDb)), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("INSERT INTO [ITEMS] ([ID], [NAME]) VALUES (?, ?)")),
             qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral(" ms")), qPrintable(all));
    QVERIFY2(!all.contains(secret), qPrintable(all));
}

void TstDbQuerySqlite::signalsFollowFailedCommand() {
    QStringList order;
    // Connected with this as context, so the lambdas are disconnected when the test object goes.
    connect(connection_.get(), &DbConnection::willExecute, this,
            [&](const QString& t) { order << "before " + t; });
    connect(connection_.get(), &DbConnection::executeComplete, this,
            [&](const QString& t) { order << "after " + t; });
    auto q = query({"SELECT * FROM NOSUCH"});
    // A failed open still emits executeComplete, and always after willExecute, with the same text.
    QVERIFY_THROWS_EXCEPTION(DbError, q->open());
    QCOMPARE(order,
             (QStringList{"before SELECT * FROM NOSUCH\r\n", "after SELECT * FROM NOSUCH\r\n"}));
}

void TstDbQuerySqlite::closingConnectionClosesQueries() {
    // Closing the connection deactivates its queries and drops the pending edit. open() on a query
    // whose connection is closed throws, and works again once the connection reopens.
    auto q = query({"SELECT * FROM ITEMS"});
    q->open();
    q->edit();
    connection_->close();
    QVERIFY(!q->isActive());
    QVERIFY_THROWS_EXCEPTION(DbError, q->open());
    connection_->open();
    q->open();
    QCOMPARE(q->recordCount(), 3);
    // After the connection is destroyed, the query reports no connection and refuses to open.
    connection_.reset();  // the query outlives its connection safely
    QVERIFY(!q->isActive());
    QCOMPARE(q->connection(), nullptr);
    QVERIFY_THROWS_EXCEPTION(DbError, q->open());
}

void TstDbQuerySqlite::openErrors_data() {
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QString>("folderSuffix");
    // Each catalog is rejected: a file that does not exist, a name containing a path, a name
    // starting with a dot, and a folder that does not exist.
    QTest::newRow("missing database") << "NOSUCH"
                                      << "";
    QTest::newRow("path in the name") << "../PROD"
                                      << "";
    QTest::newRow("hidden name") << ".PROD"
                                 << "";
    QTest::newRow("missing folder") << "PROD"
                                    << "/missing";
}

void TstDbQuerySqlite::openErrors() {
    QFETCH(QString, catalog);
    QFETCH(QString, folderSuffix);
    // The connection is local, with no setProvider call; the provider comes only from the
    // connection string.
    DbConnection connection;
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Password=;User ID=sa;Initial Catalog=%1;Data Source=%2")
            .arg(catalog, server_->folder() + folderSuffix));
    try {
        connection.open();
        QFAIL("open() succeeded");
    } catch (const DbError& error) {
        QVERIFY(!error.text().isEmpty());
    }
    QVERIFY(!connection.isOpen());
    // No failed open creates a database file on the way.
    QVERIFY(!QFileInfo::exists(server_->folder() + "/NOSUCH.db"));
}

void TstDbQuerySqlite::fieldSizesAreDeclaredTextLengths_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("size");
    // fieldSize() gives the declared length of char, varchar and nvarchar columns and -1 for text,
    // int and computed values. An alias keeps its source's length (RENAMED stays 40), while
    // UPPER(V) is -1.
    QTest::newRow("varchar") << "V" << 40;
    QTest::newRow("char") << "C" << 10;
    QTest::newRow("nvarchar") << "N" << 25;
    QTest::newRow("text") << "T" << -1;
    QTest::newRow("int") << "I" << -1;
    QTest::newRow("renamed column") << "RENAMED" << 40;
    QTest::newRow("expression") << "UPPERED" << -1;
}

void TstDbQuerySqlite::fieldSizesAreDeclaredTextLengths() {
    QFETCH(QString, field);
    QFETCH(int, size);
    // The database is fresh for each data row, so creating SIZES again does not collide.
    auto create =
        query({"CREATE TABLE SIZES (V varchar (40) NULL, C char(10) NULL, "
               "N nvarchar(25) NULL, T text NULL, I int NULL)"});
    create->execSQL();
    auto q = query({"SELECT V, C, N, T, I, V AS RENAMED, UPPER(V) AS UPPERED FROM SIZES"});
    q->open();
    QCOMPARE(q->fieldSize(q->fieldIndex(field)), size);
}

void TstDbQuerySqlite::closingForgetsFieldSizes_data() {
    // 0 closes the query, 1 replaces its statement, and 2 replaces it with one whose open fails.
    QTest::addColumn<int>("how");
    QTest::newRow("closed") << 0;
    QTest::newRow("statement replaced") << 1;
    QTest::newRow("reopened on a failing statement") << 2;
}

// A closed query has no fields: a size kept from the last rows would describe a column that
// is no longer there.
void TstDbQuerySqlite::closingForgetsFieldSizes() {
    QFETCH(int, how);
    auto q = query({"SELECT NAME FROM ITEMS"});
    q->open();
    QCOMPARE(q->fieldSize(0), 40);
    if (how == 0) {
        q->close();
    } else if (how == 1) {
        // setSql on an open query closes it, so its fields go with it.
        q->setSql({"SELECT QTY FROM ITEMS"});
    } else {
        q->setSql({"SELECT NAME FROM NOSUCH"});
        QVERIFY_THROWS_EXCEPTION(DbError, q->open());
    }
    // With no fields, fieldSize(0) answers -1 instead of throwing, unlike field() out of range.
    QCOMPARE(q->fieldCount(), 0);
    QCOMPARE(q->fieldSize(0), -1);
}

// Runs the slots with a core application only. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TstDbQuerySqlite)
#include "tst_DbQuerySqlite.moc"
