// The SQL Server engine with no server behind the address (nothing listens on
// 127.0.0.1 port 1): open() must fail soon with a clear error, and the connection stays
// closed.
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"

#include <QElapsedTimer>
#include <QTest>

using namespace qmad::db;

// The same two checks as in tst_FakeSqlServer.cpp, built as a program of their own that needs no
// listener.
class TstFakeSqlServerAbsent : public QObject {
    Q_OBJECT
private slots:
    void fakeSqlServerAbsentFailsClearly();
    void fakeSqlServerQueryOnClosedConnectionFails();
};

void TstFakeSqlServerAbsent::fakeSqlServerAbsentFailsClearly() {
    DbConnection connection;
    connection.setProvider(QStringLiteral("SQLOLEDB.1"));
    // The quoted password holds ; and }, which must neither split the string nor show in the
    // message.
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Password=\"p;w}d\";Persist Security Info=True;User "
                       "ID=sa;Initial Catalog=QUILLMOR;Data Source=127.0.0.1,1"));
    QElapsedTimer timer;
    timer.start();
    try {
        connection.open();
        QFAIL("open() succeeded without a server");
    } catch (const DbError& error) {
        QVERIFY2(error.text().contains(QStringLiteral("127.0.0.1,1")), qPrintable(error.text()));
        // Longer than 40 characters, so more than a bare code.
        QVERIFY2(error.text().size() > 40, qPrintable(error.text()));
        // The password never shows in the message.
        QVERIFY(!error.text().contains(QStringLiteral("p;w}d")));
    }
    QVERIFY(!connection.isOpen());
    // A failed open leaves no transaction behind.
    QVERIFY(!connection.inTransaction());
    qInfo() << "failed after" << timer.elapsed() << "ms";
}

void TstFakeSqlServerAbsent::fakeSqlServerQueryOnClosedConnectionFails() {
    DbConnection connection;
    DbQuery query(&connection, QStringLiteral("QDIVERSE"));
    query.setSql({QStringLiteral("sp_databases")});
    // A never-opened connection: open(), execSQL() and beginTrans() all throw DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, query.open());
    QVERIFY_THROWS_EXCEPTION(DbError, query.execSQL());
    QVERIFY_THROWS_EXCEPTION(DbError, connection.beginTrans());
}

QTEST_GUILESS_MAIN(TstFakeSqlServerAbsent)
#include "tst_FakeSqlServerAbsent.moc"
