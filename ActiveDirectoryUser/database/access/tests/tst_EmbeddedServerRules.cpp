// Where the tool's statements can tell, the embedded engine answers as SQL Server does:
// column lengths, case- and blank-insensitive keys and comparisons, the Windows-1252 code
// page of varchar columns, identity keys, readers beside an open transaction, and a
// database file that is replaced, linked or kept in a read-only folder. All on real files.
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "EmbeddedEngine.h"
#include "ServerTextRules.h"
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace qmad::db;
using qmad::testsupport::TestServer;

namespace {

// Name of the database every test works on; init creates it from kSchema, and the helpers reach
// its file through databasePath.
const QString kDb = QStringLiteral("PROD");

// The rights table exactly as the tool creates it, and a table of the product's own kind.
const QStringList kSchema = {
    QStringLiteral("CREATE TABLE dbo.QUILLMORADACCESS (\r\n"
                   "\tADUSERORGROUPNAME varchar (255) NOT NULL ,\r\n"
                   "\tQMUSERTYPE varchar (10) NOT NULL ,\r\n"
                   "\tQMWRITEACCESS varchar (1) NOT NULL ,\r\n"
                   "\tQMSIGNRIGHTS varchar (1) NOT NULL ,\r\n"
                   "\tCONSTRAINT PK_QUILLMORADACCESS PRIMARY KEY  CLUSTERED\r\n"
                   "\t(\r\n    ADUSERORGROUPNAME\r\n\t)\r\n)"),
    QStringLiteral("CREATE TABLE NOTES (ID int IDENTITY(1,1) NOT NULL, CODE char(4) NULL, "
                   "TEXTN nvarchar(5) NULL, CONSTRAINT PK_NOTES PRIMARY KEY CLUSTERED (ID))"),
};

}  // namespace

// QtTest calls init before and cleanup after each test function and each data row. Every case
// therefore starts from a fresh folder that holds only the two empty tables of kSchema.
class TstEmbeddedServerRules : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void valueLongerThanItsColumnIsRefused_data();
    void valueLongerThanItsColumnIsRefused();
    void refusedRowTerminatesTheWholeStatement();
    void keysAndComparisonsIgnoreCaseAndTrailingBlanks_data();
    void keysAndComparisonsIgnoreCaseAndTrailingBlanks();
    void collationOrdersSwedishLetters();
    void varcharStoresWindows1252WithQuestionMarks_data();
    void varcharStoresWindows1252WithQuestionMarks();
    void charIsPaddedAndNvarcharKeepsEveryCharacter();
    void identityKeyIsNumberedAndReadBack();
    void identityOnlyOnAnIntegerKey();
    void anotherConnectionReadsDuringTheToolsTransaction();
    void replacedDatabaseFileIsOpenedAgain();
    void removedDatabaseFileFailsInsteadOfWritingNowhere();
    void replacedFileDuringTransactionIsNotCommittedSilently();
    void linkedDatabaseFileIsRefused_data();
    void linkedDatabaseFileIsRefused();
    void readOnlyFolderIsListed();

private:
    void exec(const QString& tsql);
    void insertRight(const QString& key, const QString& type = QStringLiteral("Ordinary"));
    QVariantList storedKeys();

    // connection_ is the tool's side of each test. Checks of what reached the file go through
    // server_, which reads the file on its own.
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<DbConnection> connection_;
};

void TstEmbeddedServerRules::init() {
    server_ = std::make_unique<TestServer>();
    server_->createDatabaseFromStatements(kDb, kSchema);
    connection_ = std::make_unique<DbConnection>();
    connection_->setConnectionString(server_->connectionString(kDb));
    connection_->open();
}

// The connection is dropped before the server whose folder it has open.
void TstEmbeddedServerRules::cleanup() {
    connection_.reset();
    server_.reset();
}

// Splits the statement on CRLF because setSql takes lines, so a statement without CRLF becomes one
// line. Runs it without a result set and lets DbError through to the caller.
void TstEmbeddedServerRules::exec(const QString& tsql) {
    DbQuery query(connection_.get(), QStringLiteral("QEXEC"));
    query.setSql(tsql.split(QStringLiteral("\r\n")));
    query.execSQL();
}

// As the rights editor writes a row: an insert through the data set.
void TstEmbeddedServerRules::insertRight(const QString& key, const QString& type) {
    // The parameter is declared as a string of 255, the key column's length, and the data set is
    // opened on that key before the insert. post throws DbError when the engine refuses the row,
    // which the tests use to detect a duplicate or an overlong key.
    DbQuery rights(connection_.get(), QStringLiteral("QQUILLMORADACCESS"));
    rights.setSql({QStringLiteral("SELECT * FROM QUILLMORADACCESS"),
                   QStringLiteral("WHERE ADUSERORGROUPNAME =:grpnamn")});
    rights.declareParam(QStringLiteral("grpnamn"), ParamType::String, 255);
    rights.setParam(QStringLiteral("grpnamn"), key);
    rights.open();
    rights.insert();
    rights.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(key);
    rights.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(type);
    rights.fieldByName(QStringLiteral("QMWRITEACCESS")).setAsString(QStringLiteral("F"));
    rights.fieldByName(QStringLiteral("QMSIGNRIGHTS")).setAsString(QStringLiteral("F"));
    rights.post();
}

// Reads through server_ rather than connection_, so it sees what other readers see of the file,
// not the tool's open transaction.
QVariantList TstEmbeddedServerRules::storedKeys() {
    QVariantList keys;
    for (const QVariantList& row :
         server_->rows(kDb, "SELECT ADUSERORGROUPNAME FROM QUILLMORADACCESS ORDER BY 1")) {
        keys << row.first();
    }
    return keys;
}

// QMUSERTYPE is varchar(10) and QMWRITEACCESS is varchar(1), and lengths count Windows-1252 bytes.
// 'Säkerhet€Å' is 10 characters and fits, though it takes 14 bytes in UTF-8. Blanks past the
// length are cut off ('T   ' stores 'T'), but 'T x' has a letter past it and is refused.
void TstEmbeddedServerRules::valueLongerThanItsColumnIsRefused_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");
    QTest::newRow("fits: 10 of 10") << "Ordinary12"
                                    << "T" << true << "Ordinary12";
    QTest::newRow("11 into varchar(10)") << "Ordinary123"
                                         << "T" << false << "";
    QTest::newRow("TT into varchar(1)") << "System"
                                        << "TT" << false << "";
    QTest::newRow("only blanks beyond the length are dropped") << "FTV"
                                                               << "T   " << true << "FTV";
    QTest::newRow("a letter after blanks counts") << "FTV"
                                                  << "T x" << false << "";
    QTest::newRow("Windows-1252 letters are one byte each")
        << QString::fromUtf8("Säkerhet€Å") << "F" << true << QString::fromUtf8("Säkerhet€Å");
}

// A refused post must throw DbError whose text begins with kTruncatedText and must leave the table
// empty. An accepted row is read back by the plain reader, where || is SQLite's concatenation. The
// expected write value is trimmed because blanks that were cut off are not stored.
void TstEmbeddedServerRules::valueLongerThanItsColumnIsRefused() {
    QFETCH(QString, type);
    QFETCH(QString, write);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    DbQuery rights(connection_.get(), QStringLiteral("QQUILLMORADACCESS"));
    rights.setSql({QStringLiteral("SELECT * FROM QUILLMORADACCESS")});
    rights.open();
    rights.insert();
    rights.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(QStringLiteral("DOM\\bob"));
    rights.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(type);
    rights.fieldByName(QStringLiteral("QMWRITEACCESS")).setAsString(write);
    rights.fieldByName(QStringLiteral("QMSIGNRIGHTS")).setAsString(QStringLiteral("F"));
    try {
        rights.post();
        QVERIFY2(accepted, "a value longer than its column was stored");
    } catch (const DbError& e) {
        QVERIFY2(!accepted, qPrintable(e.text()));
        QVERIFY2(e.text().startsWith(QString::fromLatin1(kTruncatedText)), qPrintable(e.text()));
        QCOMPARE(server_->rows(kDb, "SELECT * FROM QUILLMORADACCESS").size(), 0);
        return;
    }
    QCOMPARE(server_
                 ->queryScalar(kDb,
                               "SELECT QMUSERTYPE || '|' || QMWRITEACCESS FROM "
                               "QUILLMORADACCESS")
                 .toString(),
             stored + u'|' + write.trimmed());

    // An update is held to the same length.
    rights.edit();
    // 'Ordinary123' is 11 characters, one over the column.
    rights.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(QStringLiteral("Ordinary123"));
    QVERIFY_THROWS_EXCEPTION(DbError, rights.post());
    QCOMPARE(server_->queryScalar(kDb, "SELECT QMUSERTYPE FROM QUILLMORADACCESS").toString(),
             stored);
}

void TstEmbeddedServerRules::refusedRowTerminatesTheWholeStatement() {
    // One statement, two rows, the second too long: neither is stored, as on the server.
    try {
        // UNION ALL makes both rows part of the one INSERT, so the first, valid row must be undone
        // along with the second. The message only has to contain the truncation text, not start
        // with it.
        exec(
            "INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, "
            "QMSIGNRIGHTS)\r\nSELECT 'DOM\\a', 'System', 'T', 'F' UNION ALL "
            "SELECT 'DOM\\b', 'System', 'TT', 'F'");
        QFAIL("the statement was not refused");
    } catch (const DbError& e) {
        QVERIFY2(e.text().contains(QString::fromLatin1(kTruncatedText)), qPrintable(e.text()));
    }
    QCOMPARE(storedKeys(), QVariantList());
}

// Trailing blanks and case make no difference, for ASCII letters and for the Swedish and French
// capitals alike. A leading blank does, and so does an accent on a letter.
void TstEmbeddedServerRules::keysAndComparisonsIgnoreCaseAndTrailingBlanks_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("trailing blank") << "DOM\\bob"
                                    << "DOM\\bob " << true;
    QTest::newRow("several trailing blanks") << "DOM\\bob   "
                                             << "DOM\\bob" << true;
    QTest::newRow("ASCII case") << "DOM\\BOB"
                                << "dom\\bob" << true;
    QTest::newRow("Å and å") << QString::fromUtf8("DOM\\ÅSA") << QString::fromUtf8("DOM\\åsa")
                             << true;
    QTest::newRow("Ä and ä") << QString::fromUtf8("DOM\\ÄNG") << QString::fromUtf8("dom\\äng")
                             << true;
    QTest::newRow("Ö and ö") << QString::fromUtf8("DOM\\ÖRN") << QString::fromUtf8("DOM\\örn")
                             << true;
    QTest::newRow("É and é") << QString::fromUtf8("DOM\\ÉVA") << QString::fromUtf8("DOM\\éva")
                             << true;
    QTest::newRow("leading blank counts") << "DOM\\bob"
                                          << " DOM\\bob" << false;
    QTest::newRow("accents count: e and é") << "DOM\\eva" << QString::fromUtf8("DOM\\éva") << false;
    QTest::newRow("accents count: a and å") << "DOM\\asa" << QString::fromUtf8("DOM\\åsa") << false;
    QTest::newRow("a and ä") << "DOM\\ang" << QString::fromUtf8("DOM\\äng") << false;
}

// Each pair is checked four ways that must agree: the primary key, a bound parameter, a literal,
// and compareServerText. When the spellings count as equal, the second insert throws, one row
// stays, and the lookup by the second spelling returns the first spelling as stored. Otherwise
// both rows exist and the lookup finds exactly the second.
void TstEmbeddedServerRules::keysAndComparisonsIgnoreCaseAndTrailingBlanks() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    insertRight(first);

    // As a key: the second spelling is the same row or another one.
    bool refused = false;
    try {
        insertRight(second);
    } catch (const DbError&) {
        refused = true;
    }
    QCOMPARE(refused, same);
    QCOMPARE(storedKeys().size(), same ? 1 : 2);

    // In WHERE, with the parameter the tool binds, and with a literal.
    DbQuery lookup(connection_.get(), QStringLiteral("QLOOKUP"));
    lookup.setSql({QStringLiteral("SELECT * FROM QUILLMORADACCESS"),
                   QStringLiteral("WHERE ADUSERORGROUPNAME =:grpnamn")});
    lookup.declareParam(QStringLiteral("grpnamn"), ParamType::String, 255);
    lookup.setParam(QStringLiteral("grpnamn"), second);
    lookup.open();
    QCOMPARE(lookup.recordCount(), 1);
    QCOMPARE(lookup.fieldByName("ADUSERORGROUPNAME").asString(), same ? first : second);
    // The literal is built with arg, and no data row holds a quote. Whether or not the spellings
    // are equal, exactly one row matches the first spelling.
    lookup.setSql({QStringLiteral("SELECT COUNT(*) AS N FROM QUILLMORADACCESS"),
                   QStringLiteral("WHERE ADUSERORGROUPNAME = '%1'").arg(first)});
    lookup.open();
    QCOMPARE(lookup.fieldByName("N").asInteger(), 1);
    // compareServerText gives 0 for texts the engine treats as equal.
    QCOMPARE(compareServerText(first, second) == 0, same);
}

// The expected order ignores case (anna before Eva) and puts e before é. Å, Ä and Ö sort after Z,
// in that order.
void TstEmbeddedServerRules::collationOrdersSwedishLetters() {
    for (const char* key : {"DOM\\Örjan", "DOM\\ärla", "DOM\\Zeta", "DOM\\åsa", "DOM\\Eva",
                            "DOM\\éva", "DOM\\anna"}) {
        insertRight(QString::fromUtf8(key));
    }
    DbQuery ordered(connection_.get(), QStringLiteral("QORDER"));
    ordered.setSql({QStringLiteral("SELECT ADUSERORGROUPNAME FROM QUILLMORADACCESS"),
                    QStringLiteral("ORDER BY ADUSERORGROUPNAME")});
    ordered.open();
    QStringList names;
    for (; !ordered.eof(); ordered.next()) {
        names << ordered.field(0).asString();
    }
    QCOMPARE(names, QString::fromUtf8("DOM\\anna DOM\\Eva DOM\\éva DOM\\Zeta DOM\\åsa DOM\\ärla "
                                      "DOM\\Örjan")
                        .split(u' '));
}

void TstEmbeddedServerRules::varcharStoresWindows1252WithQuestionMarks_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("Ł") << QString::fromUtf8("DOM\\Łukasz") << "DOM\\?ukasz";
    QTest::newRow("Cyrillic") << QString::fromUtf8("DOM\\Иван") << "DOM\\????";
    QTest::newRow("emoji, two UTF-16 units")
        << QString::fromUtf8("DOM\\x\xF0\x9F\x98\x80") << "DOM\\x??";
    QTest::newRow("Windows-1252 kept")
        << QString::fromUtf8("DOM\\Šárka€ÿ") << QString::fromUtf8("DOM\\Šárka€ÿ");
}

void TstEmbeddedServerRules::varcharStoresWindows1252WithQuestionMarks() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    insertRight(key);
    QCOMPARE(storedKeys(), QVariantList{stored});
    // The text as typed is another text than the one stored, as on the server.
    DbQuery lookup(connection_.get(), QStringLiteral("QLOOKUP"));
    lookup.setSql({QStringLiteral("SELECT * FROM QUILLMORADACCESS"),
                   QStringLiteral("WHERE ADUSERORGROUPNAME =:grpnamn")});
    lookup.declareParam(QStringLiteral("grpnamn"), ParamType::String, 255);
    lookup.setParam(QStringLiteral("grpnamn"), key);
    lookup.open();
    // A lookup by the typed key finds the row only when the conversion left the key unchanged.
    QCOMPARE(lookup.recordCount(), key == stored ? 1 : 0);
}

// CODE is char(4) and TEXTN is nvarchar(5). 'Ł1' is stored as '?1' padded with blanks to four,
// while TEXTN keeps Ł, ó and ź. 'Łódźxy' has six characters and is refused.
void TstEmbeddedServerRules::charIsPaddedAndNvarcharKeepsEveryCharacter() {
    DbQuery notes(connection_.get(), QStringLiteral("QNOTES"));
    notes.setSql({QStringLiteral("SELECT * FROM NOTES")});
    notes.open();
    notes.insert();
    notes.fieldByName("CODE").setAsString(QString::fromUtf8("Ł1"));
    notes.fieldByName("TEXTN").setAsString(QString::fromUtf8("Łódź"));
    notes.post();
    // The row read back holds what is stored.
    QCOMPARE(notes.fieldByName("CODE").asString(), QString("?1  "));
    QCOMPARE(notes.fieldByName("TEXTN").asString(), QString::fromUtf8("Łódź"));
    notes.edit();
    notes.fieldByName("TEXTN").setAsString(QString::fromUtf8("Łódźxy"));
    QVERIFY_THROWS_EXCEPTION(DbError, notes.post());
}

// A row with ID 7 is already stored, and the data set's filter matches no row at first. The posted
// insert gets 8, one past the highest key, and the data set reads that number back.
void TstEmbeddedServerRules::identityKeyIsNumberedAndReadBack() {
    server_->exec(kDb, "INSERT INTO NOTES (ID, CODE) VALUES (7, 'old')");
    DbQuery notes(connection_.get(), QStringLiteral("QNOTES"));
    notes.setSql({QStringLiteral("SELECT * FROM NOTES WHERE CODE = 'new'")});
    notes.open();
    notes.insert();
    notes.fieldByName("CODE").setAsString("new");
    notes.post();
    QCOMPARE(notes.fieldByName("ID").asInteger(), 8);
    // The row read back can be changed again in the same session, twice.
    for (const char* value : {"abc", "de"}) {
        notes.edit();
        notes.fieldByName("TEXTN").setAsString(QString::fromLatin1(value));
        notes.post();
        QCOMPARE(server_->queryScalar(kDb, "SELECT TEXTN FROM NOTES WHERE ID = 8").toString(),
                 QString::fromLatin1(value));
    }
}

void TstEmbeddedServerRules::identityOnlyOnAnIntegerKey() {
    // Refused: an identity on a column that is not the key, an identity on a varchar column, and a
    // seed and step other than (1,1).
    for (const char* create :
         {"CREATE TABLE A (ID int IDENTITY(1,1) NOT NULL, K int NOT NULL PRIMARY KEY)",
          "CREATE TABLE B (ID varchar(5) IDENTITY NOT NULL PRIMARY KEY)",
          "CREATE TABLE C (ID int IDENTITY(100,5) NOT NULL PRIMARY KEY)"}) {
        QVERIFY_THROWS_EXCEPTION(DbError, exec(QString::fromLatin1(create)));
    }
    // A key column is never NULL.
    exec("CREATE TABLE D (K varchar(5), V int NULL, CONSTRAINT PK_D PRIMARY KEY (K))");
    // K is declared without NOT NULL, yet an insert that leaves it out is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, exec("INSERT INTO D (V) VALUES (1)"));
}

// The committed row is stored before the transaction and the pending one only inside it. Neither a
// second DbConnection nor the plain reader sees the pending row before commitTrans, and the reader
// must be opened again to see it afterwards.
void TstEmbeddedServerRules::anotherConnectionReadsDuringTheToolsTransaction() {
    insertRight("DOM\\committed");
    connection_->beginTrans();
    insertRight("DOM\\pending");
    // A second copy of the tool, or the script loader: it reads the committed rows at once.
    DbConnection other;
    other.setConnectionString(server_->connectionString(kDb));
    other.open();
    DbQuery reader(&other, QStringLiteral("QREADER"));
    reader.setSql({QStringLiteral("SELECT * FROM QUILLMORADACCESS")});
    reader.open();
    QCOMPARE(reader.recordCount(), 1);
    QCOMPARE(reader.fieldByName("ADUSERORGROUPNAME").asString(), QString("DOM\\committed"));
    // A plain SQLite reader as well.
    QCOMPARE(server_->queryScalar(kDb, "SELECT COUNT(*) FROM QUILLMORADACCESS").toInt(), 1);
    connection_->commitTrans();
    reader.open();
    QCOMPARE(reader.recordCount(), 2);

    // At rest, once the last connection has left, the file has a plain rollback journal.
    QCOMPARE(server_->queryScalar(kDb, "PRAGMA journal_mode").toString(), QString("wal"));
    reader.close();
    other.close();
    connection_->close();
    QCOMPARE(server_->queryScalar(kDb, "PRAGMA journal_mode").toString(), QString("delete"));
}

// connection_ stays open while its file is swapped for a copy. The checkpoint first moves the
// WAL's pages into the main file, so the copy holds DOM\before.
void TstEmbeddedServerRules::replacedDatabaseFileIsOpenedAgain() {
    insertRight("DOM\\before");
    const QString path = server_->databasePath(kDb);
    const QString copy = server_->folder() + "/backup.copy";
    // The backup is taken from a checkpointed file, as a restore would bring it back.
    server_->queryScalar(kDb, "PRAGMA wal_checkpoint(TRUNCATE)");
    QVERIFY(QFile::copy(path, copy));
    QVERIFY(QFile::remove(path));
    // The old -wal and -shm files are removed so they are not applied to the restored file. These
    // removals are not checked, as the files may not exist.
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    QVERIFY(QFile::rename(copy, path));

    // The insert goes into the restored file and sees its row, and a second insert keeps working
    // on the same file.
    insertRight("DOM\\after");
    QCOMPARE(storedKeys(), (QVariantList{"DOM\\after", "DOM\\before"}));
    insertRight("DOM\\later");
    QCOMPARE(storedKeys().size(), 3);
}

// The file is removed under the open connection. On POSIX systems an open handle could still write
// to the removed file, and the insert must throw instead.
void TstEmbeddedServerRules::removedDatabaseFileFailsInsteadOfWritingNowhere() {
    QVERIFY(QFile::remove(server_->databasePath(kDb)));
    QVERIFY_THROWS_EXCEPTION(DbError, insertRight("DOM\\lost"));
}

// The copy is taken from the main file while DOM\pending is uncommitted, so it lacks that row. The
// commit must throw once the file is swapped. After the rollback, the next insert goes into the
// swapped-in file, which then holds only DOM\next.
void TstEmbeddedServerRules::replacedFileDuringTransactionIsNotCommittedSilently() {
    const QString path = server_->databasePath(kDb);
    connection_->beginTrans();
    insertRight("DOM\\pending");
    const QString copy = server_->folder() + "/other.copy";
    QVERIFY(QFile::copy(path, copy));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(copy, path));
    QVERIFY_THROWS_EXCEPTION(DbError, connection_->commitTrans());
    connection_->rollbackTrans();
    // The restored file is worked on from now on.
    insertRight("DOM\\next");
    QCOMPARE(storedKeys(), QVariantList{"DOM\\next"});
}

void TstEmbeddedServerRules::linkedDatabaseFileIsRefused_data() {
    QTest::addColumn<bool>("outside");
    QTest::newRow("link to a database outside the folder") << true;
    QTest::newRow("link to a database of the folder") << false;
}

// A symbolic link named LINKED.db in the server folder points either at another server's database
// or at PROD itself. Either way it must fail to open with a message containing 'link', and it must
// not appear in sp_databases.
void TstEmbeddedServerRules::linkedDatabaseFileIsRefused() {
    QFETCH(bool, outside);
    TestServer elsewhere;
    elsewhere.createEmptyDatabase("SECRET");
    const QString target = outside ? elsewhere.databasePath("SECRET") : server_->databasePath(kDb);
    QVERIFY(QFile::link(target, server_->folder() + "/LINKED.db"));
    DbConnection linked;
    linked.setConnectionString(server_->connectionString("LINKED"));
    try {
        linked.open();
        QFAIL("a linked database file was opened");
    } catch (const DbError& e) {
        QVERIFY2(e.text().contains("link"), qPrintable(e.text()));
    }
    // Nor is it listed.
    DbQuery list(connection_.get(), QStringLiteral("QDIVERSE"));
    list.setSql({"sp_databases"});
    list.open();
    QStringList names;
    for (; !list.eof(); list.next()) {
        names << list.field(0).asString();
    }
    QVERIFY2(!names.contains("LINKED"), qPrintable(names.join(',')));
}

// connection_ is dropped first so that no handle holds the folder, and the master file is removed
// so the listing must work without it.
void TstEmbeddedServerRules::readOnlyFolderIsListed() {
    connection_.reset();
    const QString folder = server_->folder();
    QFile::remove(server_->databasePath("master"));
    QVERIFY(QFile::setPermissions(
        folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    // The super-user writes anywhere: the folder is made immutable instead.
    const bool immutable = QProcess::execute("chattr", {"+i", folder}) == 0;
    auto restore = qScopeGuard([&] {
        if (immutable) {
            QProcess::execute("chattr", {"-i", folder});
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    QFile probe(folder + "/probe");
    // If a file can still be written, the folder is not read-only and the case is skipped.
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("the folder cannot be made read-only here");
    }
    DbConnection serverOnly;
    // An empty database name gives a connection to the server alone. sp_databases must then list
    // PROD only, and no master file may appear in the read-only folder.
    serverOnly.setConnectionString(server_->connectionString(QString()));
    serverOnly.open();
    DbQuery list(&serverOnly, QStringLiteral("QDIVERSE"));
    list.setSql({"sp_databases"});
    list.open();
    QStringList names;
    for (; !list.eof(); list.next()) {
        names << list.field(0).asString();
    }
    QCOMPARE(names, QStringList{kDb});
    QVERIFY(!QFile::exists(server_->databasePath("master")));

    // Its databases can be read.
    DbConnection product;
    product.setConnectionString(server_->connectionString(kDb));
    product.open();
    DbQuery rights(&product, QStringLiteral("QQUILLMORADACCESS"));
    rights.setSql({QStringLiteral("SELECT * FROM QUILLMORADACCESS")});
    rights.open();
    QCOMPARE(rights.recordCount(), 0);
}

QTEST_GUILESS_MAIN(TstEmbeddedServerRules)
#include "tst_EmbeddedServerRules.moc"
