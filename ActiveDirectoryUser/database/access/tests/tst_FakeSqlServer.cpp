// The SQL Server engine against fake servers on the loopback address (no real SQL Server
// runs here): nothing listening on 127.0.0.1 port 1, and a port that accepts connections
// but never answers. open() must fail with a clear error within the login timeout, and the
// connection stays closed.
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "OdbcEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTest>

using namespace qmad::db;

class TstFakeSqlServer : public QObject {
    Q_OBJECT
private slots:
    void fakeSqlServerAbsentFailsClearly();
    void fakeSqlServerSilentTimesOut();
    void fakeSqlServerQueryOnClosedConnectionFails();
    void fakeSqlServerValueQtCannotPassIsRefused();
};

namespace {

// A listening socket on 127.0.0.1 that never accepts or answers: the kernel completes the
// TCP handshake, the login then waits for a reply that never comes.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentServer() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

void TstFakeSqlServer::fakeSqlServerAbsentFailsClearly() {
    DbConnection connection;
    connection.setProvider(QStringLiteral("SQLOLEDB.1"));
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
        QVERIFY2(error.text().size() > 40, qPrintable(error.text()));
        // The password never shows in the message.
        QVERIFY(!error.text().contains(QStringLiteral("p;w}d")));
    }
    QVERIFY(!connection.isOpen());
    QVERIFY(!connection.inTransaction());
    qInfo() << "failed after" << timer.elapsed() << "ms";
}

void TstFakeSqlServer::fakeSqlServerSilentTimesOut() {
    SilentServer server;
    QVERIFY(server.port() > 0);
    DbConnection connection;
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Password=;User ID=sa;Initial Catalog=;Data "
                       "Source=127.0.0.1,%1")
            .arg(server.port()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY_THROWS_EXCEPTION(DbError, connection.open());
    // Ends by the login timeout, not by a network default of minutes.
    QVERIFY2(timer.elapsed() < (OdbcEngine::kLoginTimeoutSeconds + 10) * 1000,
             qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!connection.isOpen());
}

void TstFakeSqlServer::fakeSqlServerQueryOnClosedConnectionFails() {
    DbConnection connection;
    DbQuery query(&connection, QStringLiteral("QDIVERSE"));
    query.setSql({QStringLiteral("sp_databases")});
    QVERIFY_THROWS_EXCEPTION(DbError, query.open());
    QVERIFY_THROWS_EXCEPTION(DbError, query.execSQL());
    QVERIFY_THROWS_EXCEPTION(DbError, connection.beginTrans());
}

void TstFakeSqlServer::fakeSqlServerValueQtCannotPassIsRefused() {
    DbConnection connection;
    connection.setConnectionString(
        QStringLiteral("Password=my.DSN.pw;User ID=sa;Data Source=127.0.0.1,1"));
    try {
        connection.open();
        QFAIL("open() succeeded");
    } catch (const DbError& error) {
        QVERIFY2(error.text().contains(QStringLiteral(".dsn")), qPrintable(error.text()));
        QVERIFY(!error.text().contains(QStringLiteral("my.DSN.pw")));
    }
}

QTEST_GUILESS_MAIN(TstFakeSqlServer)
#include "tst_FakeSqlServer.moc"
