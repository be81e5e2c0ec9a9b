// The T-SQL to SQLite translation of the embedded engine, statement by statement.
#include "TsqlTranslator.h"

#include <QTest>

using qmad::db::tsql::splitTopLevel;
using qmad::db::tsql::toSqlite;

// Checks toSqlite() against exact statement lists, its recognition of a bare sp_databases call,
// and splitTopLevel().
class TstTsqlTranslator : public QObject {
    Q_OBJECT
private slots:
    void translates_data();
    void translates();
    void listDatabases_data();
    void listDatabases();
    void splitsOutsideLiteralsAndParentheses();
};

// Each row pairs one T-SQL text with the exact list of SQLite statements it must give, in order.
void TstTsqlTranslator::translates_data() {
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QStringList>("sqlite");

    // The expected text drops the "dbo." owner and the word CLUSTERED, leaving its two spaces. It
    // adds COLLATE LATIN1_CI_AS after each varchar type and loses the closing CR LF.
    QTest::newRow("rights table create")
        << QStringLiteral(
               "CREATE TABLE dbo.QUILLMORADACCESS (\r\n"
               "\tADUSERORGROUPNAME varchar (255) NOT NULL ,\r\n"
               "\tQMUSERTYPE varchar (10) NOT NULL ,\r\n"
               "\tCONSTRAINT PK_QUILLMORADACCESS PRIMARY KEY  CLUSTERED\r\n"
               "\t(\r\n"
               "    ADUSERORGROUPNAME\r\n"
               "\t)\r\n"
               ")\r\n")
        << QStringList{QStringLiteral(
               "CREATE TABLE QUILLMORADACCESS (\r\n"
               "\tADUSERORGROUPNAME varchar (255) COLLATE LATIN1_CI_AS NOT NULL ,\r\n"
               "\tQMUSERTYPE varchar (10) COLLATE LATIN1_CI_AS NOT NULL ,\r\n"
               "\tCONSTRAINT PK_QUILLMORADACCESS PRIMARY KEY  \r\n"
               "\t(\r\n"
               "    ADUSERORGROUPNAME\r\n"
               "\t)\r\n)")};
    // One ALTER TABLE adding two columns must become two statements, one ADD COLUMN each, as
    // SQLite adds a single column per ALTER TABLE. The line breaks collapse to single spaces.
    QTest::newRow("several columns added")
        << QStringLiteral(
               "ALTER TABLE QUILLMORYVADACCESS\r\n"
               " ADD READONLYPRESENTATION varchar(1) NULL,\r\n"
               " DELETEPRESENTATION varchar(1) NULL\r\n")
        << QStringList{QStringLiteral("ALTER TABLE QUILLMORYVADACCESS ADD "
                                      "COLUMN READONLYPRESENTATION "
                                      "varchar(1) COLLATE LATIN1_CI_AS NULL"),
                       QStringLiteral("ALTER TABLE QUILLMORYVADACCESS ADD "
                                      "COLUMN DELETEPRESENTATION varchar(1) "
                                      "COLLATE LATIN1_CI_AS NULL")};
    QTest::newRow("one column, two lines")
        << QStringLiteral("ALTER TABLE VARDGIVARE\r\nADD ADUSERNAME VARCHAR(40) NULL\r\n")
        << QStringList{QStringLiteral("ALTER TABLE VARDGIVARE ADD COLUMN ADUSERNAME VARCHAR(40) "
                                      "COLLATE LATIN1_CI_AS NULL")};
    // Numeric types get no collation, and the comma inside decimal(10, 2) must not split the
    // column list.
    QTest::newRow("number column keeps its type")
        << QStringLiteral("ALTER TABLE T ADD N int NULL, D decimal(10, 2) NULL")
        << QStringList{QStringLiteral("ALTER TABLE T ADD COLUMN N int NULL"),
                       QStringLiteral("ALTER TABLE T ADD COLUMN D decimal(10, 2) NULL")};
    // A case-insensitive collation maps to LATIN1_CI_AS and a case-sensitive one maps to BINARY.
    QTest::newRow("given collation")
        << QStringLiteral(
               "CREATE TABLE T (A varchar(5) COLLATE Finnish_Swedish_CI_AS, B char(2) COLLATE "
               "Latin1_General_CS_AS)")
        << QStringList{QStringLiteral("CREATE TABLE T (A varchar(5) COLLATE LATIN1_CI_AS, B "
                                      "char(2) COLLATE BINARY)")};
    // Bracketed names stay as written, CLUSTERED after an inline key is dropped, and "(max)" is
    // removed so only "nvarchar" is left.
    QTest::newRow("nvarchar(max), inline key")
        << QStringLiteral(
               "CREATE TABLE [T] ([K] int NOT NULL PRIMARY KEY CLUSTERED, "
               "M nvarchar(max) NULL)")
        << QStringList{QStringLiteral("CREATE TABLE [T] ([K] int NOT NULL PRIMARY KEY , M nvarchar "
                                      "COLLATE LATIN1_CI_AS NULL)")};
    // The collation follows the type position, not the word: the column named text is varchar and
    // still gets one.
    QTest::newRow("column named like a type")
        << QStringLiteral("CREATE TABLE T (text varchar(9) NULL, note text NULL)")
        << QStringList{QStringLiteral("CREATE TABLE T (text varchar(9) COLLATE LATIN1_CI_AS NULL, "
                                      "note text COLLATE LATIN1_CI_AS "
                                      "NULL)")};
    // The owner prefix and the N before a national literal are removed only outside literals.
    // 'dbo.x' and 'N''y' stay as they are.
    QTest::newRow("owner and national literal")
        << QStringLiteral("INSERT INTO dbo.T (A) VALUES (N'Åsa'), ('dbo.x'), ('N''y')")
        << QStringList{QStringLiteral("INSERT INTO T (A) VALUES ('Åsa'), ('dbo.x'), ('N''y')")};
    // The system-table probe passes through verbatim, trailing CR LF included.
    QTest::newRow("probe passes unchanged")
        << QStringLiteral(
               "select count(*) as RESULT from sysobjects where id = "
               "object_id('QUILLMORADACCESS') and sysstat & 0xf = 3\r\n")
        << QStringList{QStringLiteral("select count(*) as RESULT from sysobjects where id = "
                                      "object_id('QUILLMORADACCESS') and sysstat & 0xf = 3\r\n")};
    // Splitting happens only at semicolons outside literals, so 'a;b' stays whole. The leading
    // line comment is left as a single space before its line feed, and nothing after the last
    // semicolon gives no statement.
    QTest::newRow("batch of statements")
        << QStringLiteral(
               "-- two rows\r\nINSERT INTO T VALUES ('a;b');\r\nINSERT INTO T VALUES "
               "(2);\r\n")
        << QStringList{QStringLiteral(" \nINSERT INTO T VALUES ('a;b')"),
                       QStringLiteral("\r\nINSERT INTO T VALUES (2)")};
    // Input holding only comments yields an empty list.
    QTest::newRow("comment only") << QStringLiteral("-- nothing\r\n/* at all */") << QStringList{};
    // ADD CONSTRAINT must not be rewritten as ADD COLUMN.
    QTest::newRow("add constraint is left alone")
        << QStringLiteral("ALTER TABLE T ADD CONSTRAINT U UNIQUE (A)")
        << QStringList{QStringLiteral("ALTER TABLE T ADD CONSTRAINT U UNIQUE (A)")};
    QTest::newRow("savepoint") << QStringLiteral("SAVE TRANSACTION QMADROWCHANGE\r\n")
                               << QStringList{QStringLiteral("SAVEPOINT QMADROWCHANGE")};
    QTest::newRow("back to a savepoint")
        << QStringLiteral("ROLLBACK TRANSACTION QMADROWCHANGE\r\n")
        << QStringList{QStringLiteral("ROLLBACK TO QMADROWCHANGE")};
    // The application lock takes the file's write lock by a write that touches no row.
    QTest::newRow("application lock")
        << QStringLiteral(
               "DECLARE @result int\r\nEXEC @result = sp_getapplock @Resource = "
               "'QMADCHANGEHISTORY', @LockMode = 'Exclusive', @LockOwner = "
               "'Transaction', @LockTimeout = 15000\r\nIF @result < 0 "
               "RAISERROR('locked', 16, 1)\r\n")
        << QStringList{QStringLiteral("DELETE FROM QMADCHANGEHISTORY WHERE 0 = 1")};
    // SUSER_SNAME() becomes NULL and SYSUTCDATETIME() an ISO UTC time with fractional seconds.
    // OFFSET 400 … FETCH NEXT 200 becomes LIMIT 200 OFFSET 400, and the literal 'SUSER_SNAME()' is
    // untouched.
    QTest::newRow("login, UTC time, page; literals untouched")
        << QStringLiteral(
               "SELECT SUSER_SNAME() AS L, SYSUTCDATETIME() AS N, 'SUSER_SNAME()' "
               "FROM T ORDER BY A OFFSET 400 ROWS FETCH NEXT 200 ROWS ONLY")
        << QStringList{QStringLiteral(
               "SELECT NULL AS L, strftime('%Y-%m-%dT%H:%M:%fZ', 'now') AS N, 'SUSER_SNAME()' "
               "FROM T ORDER BY A LIMIT 200 OFFSET 400")};
}

void TstTsqlTranslator::translates() {
    QFETCH(QString, tsql);
    QFETCH(QStringList, sqlite);
    const auto translation = toSqlite(tsql);
    // None of these inputs is a database-listing request.
    QVERIFY(!translation.listDatabases);
    QCOMPARE(translation.statements, sqlite);
}

// Only a lone sp_databases call counts, in any case, with or without EXEC and a trailing CR LF. It
// does not count when followed by another statement or written inside a literal.
void TstTsqlTranslator::listDatabases_data() {
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<bool>("listDatabases");
    QTest::newRow("as sent") << QStringLiteral("sp_databases\r\n") << true;
    QTest::newRow("exec") << QStringLiteral("EXEC sp_databases") << true;
    QTest::newRow("upper case") << QStringLiteral("SP_DATABASES") << true;
    QTest::newRow("not alone") << QStringLiteral("sp_databases; DROP TABLE T") << false;
    QTest::newRow("in a literal") << QStringLiteral("SELECT 'sp_databases'") << false;
}

void TstTsqlTranslator::listDatabases() {
    QFETCH(QString, tsql);
    QFETCH(bool, listDatabases);
    QCOMPARE(toSqlite(tsql).listDatabases, listDatabases);
}

void TstTsqlTranslator::splitsOutsideLiteralsAndParentheses() {
    // Commas split only at top level, never inside parentheses, quotes, brackets or a line
    // comment. Each piece keeps its leading space and any comment text.
    QCOMPARE(splitTopLevel(QStringLiteral("a, f(b, c), 'd,e', [g,h] -- i,j\n, k"), u','),
             (QStringList{QStringLiteral("a"), QStringLiteral(" f(b, c)"), QStringLiteral(" 'd,e'"),
                          QStringLiteral(" [g,h] -- i,j\n"), QStringLiteral(" k")}));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstTsqlTranslator)
#include "tst_TsqlTranslator.moc"
