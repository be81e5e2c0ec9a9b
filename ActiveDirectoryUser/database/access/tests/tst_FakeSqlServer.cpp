// The SQL Server engine against fake servers on the loopback address (no real SQL Server
// runs here): nothing listening on 127.0.0.1 port 1, a port that accepts connections but
// never answers, and a fake that reads the login packet the driver sends, so that user,
// password and database are seen as they reach the server.
#include "ConnectionString.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "FakeTdsPeer.h"
#include "OdbcEngine.h"

#include <QElapsedTimer>
#include <QTest>

using namespace qmad::db;
using namespace qmad::db::fakesqlserver;

// Every slot drives DbConnection against a socket on a loopback address; open() is expected to
// fail each time, and the checks concern the error text, timing and what the fake received.
class TstFakeSqlServer : public QObject {
    Q_OBJECT
private slots:
    void fakeSqlServerAbsentFailsClearly();
    void fakeSqlServerSilentTimesOut();
    void fakeSqlServerQueryOnClosedConnectionFails();
    void fakeSqlServerValueQtCannotPassIsRefused();
    void fakeSqlServerReceivesLoginIntact_data();
    void fakeSqlServerReceivesLoginIntact();
    void fakeSqlServerBareHostNameReachesPort1433();
    void fakeSqlServerAsksForEncryptionByDefault();
    void fakeSqlServerDecliningEncryptionGetsNoLogin();
    void fakeSqlServerAllowedUnencryptedGetsTheLogin();
};

namespace {

// A listening socket on 127.0.0.1 that never accepts or answers: the kernel completes the
// TCP handshake, the login then waits for a reply that never comes.
class SilentServer {
public:
    // The tests treat a port() of 0 or less as no listener and check for that before using it.
    int port() const { return listener_.port(); }

private:
    FakeSqlServerListener listener_{"127.0.0.1", 0, 4};  // never started
};

// Answers the TDS pre-login with the given encryption option (by default: not supported),
// then reads the LOGIN7 packet and closes: the driver reports a failed login, the test has
// what reached the "server".
class LoginCapturingServer {
public:
    // Values the fake sends as its pre-login encryption answer, also compared with
    // Login::clientEncryption.
    static constexpr quint8 kEncryptOff = 0;
    static constexpr quint8 kEncryptOn = 1;
    static constexpr quint8 kEncryptNotSupported = 2;

    // Filled in by answer() while serving; tests read it only through login(), after the listener
    // has been stopped.
    struct Login {
        bool preLoginReceived = false;
        // Stays -1 when no pre-login arrived or it carried no encryption option.
        int clientEncryption = -1;  // the ENCRYPTION option of the client's pre-login
        bool received = false;
        QString user;
        QString password;
        QString database;
    };

    explicit LoginCapturingServer(quint8 encryptionAnswer = kEncryptNotSupported,
                                  const char* host = "127.0.0.1", int port = 0)
        : encryptionAnswer_(encryptionAnswer), listener_(host, port, 1) {
        // Serving starts in the constructor, so port() can be used as soon as the object exists.
        listener_.start([this](int client) { answer(client); });
    }
    // Stopping first means answer() can no longer run while login_ and the other members are
    // destroyed.
    ~LoginCapturingServer() { listener_.stop(); }
    int port() const { return listener_.port(); }
    // Stops serving (the client has finished) and tells what arrived.
    Login login() {
        // Stopped before copying, so nothing can change login_ while it is returned.
        listener_.stop();
        return login_;
    }

private:
    // The first packet of a client is taken as the pre-login and the second as the login; the fake
    // sends nothing after the login, so the client's open() fails.
    void answer(int client) {
        QByteArray body;
        if (readPacket(client, body)) {
            // Only the first pre-login sets clientEncryption; a later connection cannot overwrite
            // it.
            if (!login_.preLoginReceived) {
                login_.clientEncryption = preLoginEncryption(body);
            }
            login_.preLoginReceived = true;
            sendPreLoginAnswer(client, 10, encryptionAnswer_);
            // A body of 80 bytes or fewer is not taken as a login.
            if (readPacket(client, body) && body.size() > 80) {
                login_.received = true;
                // Fields 1, 2 and 8 of the LOGIN7 body hold user, password and database.
                login_.user = login7Field(body, 1);
                login_.password = login7Field(body, 2);
                login_.database = login7Field(body, 8);
            }
        }
    }

    // Walks 5-byte option entries: a token byte, a big-endian data offset, then two bytes it
    // ignores. Entries 00 00 10 00 06 and 01 00 16 00 01: token 0 is skipped, token 1 has offset
    // 0x0016 = 22, so body[22] is returned.
    static int preLoginEncryption(const QByteArray& body) {
        for (int at = 0; at + 5 <= body.size() && quint8(body[at]) != 0xFF; at += 5) {
            const int offset = (quint8(body[at + 1]) << 8) | quint8(body[at + 2]);
            // An entry whose offset lies beyond the body is skipped instead of read.
            if (body[at] == 1 && offset < body.size()) {
                return quint8(body[offset]);
            }
        }
        // Reached at a 0xFF token, when fewer than 5 bytes remain, or when no token 1 is found.
        return -1;
    }

    quint8 encryptionAnswer_;
    Login login_;
    FakeSqlServerListener listener_;  // last: stopped before the rest goes
};

// Leaves every setting at its default except requireEncryption, which the tests show is required
// unless turned off.
qmad::db::SqlServerSecurity allowUnencrypted() {
    qmad::db::SqlServerSecurity security;
    security.requireEncryption = false;
    return security;
}

// User sa and an empty Initial Catalog; quoteValue keeps a ; or quote in the password from
// splitting the string. The default password is the text the encryption tests look for in errors
// and logins.
QString loginString(const QString& server, const QString& password = QStringLiteral("s3cret!")) {
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") +
           qmad::db::AdoConnectionString::quoteValue(password) +
           QStringLiteral(";Persist Security Info=True;User ID=sa;Initial Catalog=;Data Source=") +
           server;
}

}  // namespace

void TstFakeSqlServer::fakeSqlServerAbsentFailsClearly() {
    DbConnection connection;
    connection.setProvider(QStringLiteral("SQLOLEDB.1"));
    // The quoted password holds ; and =, so a correct parser keeps it in one piece, and the
    // message check below can search for it.
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Password=\"p;w=d\";Persist Security Info=True;User "
                       "ID=sa;Initial Catalog=QUILLMOR;Data Source=127.0.0.1,1"));
    QElapsedTimer timer;
    timer.start();
    try {
        connection.open();
        QFAIL("open() succeeded without a server");
    } catch (const DbError& error) {
        // The message names the data source it tried.
        QVERIFY2(error.text().contains(QStringLiteral("127.0.0.1,1")), qPrintable(error.text()));
        // Longer than 40 characters, so more than a bare code.
        QVERIFY2(error.text().size() > 40, qPrintable(error.text()));
        // The password never shows in the message.
        QVERIFY(!error.text().contains(QStringLiteral("p;w=d")));
    }
    QVERIFY(!connection.isOpen());
    QVERIFY(!connection.inTransaction());
    // The time is only logged, never asserted.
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
    // The handshake completes but no reply comes, so only a timeout can end open().
    QVERIFY_THROWS_EXCEPTION(DbError, connection.open());
    // Ends by the login timeout, not by a network default of minutes.
    QVERIFY2(timer.elapsed() < (OdbcEngine::kLoginTimeoutSeconds + 10) * 1000,
             qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!connection.isOpen());
}

void TstFakeSqlServer::fakeSqlServerQueryOnClosedConnectionFails() {
    DbConnection connection;
    DbQuery query(&connection, QStringLiteral("QDIVERSE"));
    // The connection was never opened: open(), execSQL() and beginTrans() must each throw DbError.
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
        // The refusal must mention .dsn yet not show the password.
        QVERIFY2(error.text().contains(QStringLiteral(".dsn")), qPrintable(error.text()));
        QVERIFY(!error.text().contains(QStringLiteral("my.DSN.pw")));
    }
}

// Each value holds something a connection string could misread: ; with a setting after it, braces
// and =, quotes, blanks or non-ASCII letters. All three fields must reach the server unchanged.
void TstFakeSqlServer::fakeSqlServerReceivesLoginIntact_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::newRow("plain") << "sa"
                           << "hemligt"
                           << "QUILLMOR";
    QTest::newRow("empty password") << "sa"
                                    << ""
                                    << "";
    QTest::newRow("; tries a setting") << "sa;DATABASE=master"
                                       << "p;UID=admin"
                                       << "Q;PWD=x";
    QTest::newRow("braces and =") << "{a"
                                  << "x}=SERVER={evil}"
                                  << "db}}";
    QTest::newRow("quotes") << "o'neil"
                            << "'\"x\"'"
                            << "say \"hi\"";
    QTest::newRow("blanks, non-ASCII") << " Åsa "
                                       << "  ;  "
                                       << "Journal Öst";
}

void TstFakeSqlServer::fakeSqlServerReceivesLoginIntact() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    LoginCapturingServer server;
    QVERIFY(server.port() > 0);
    using qmad::db::AdoConnectionString;
    DbConnection connection;
    connection.setServerSecurity(allowUnencrypted());  // this fake has no encryption
    connection.setConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Password=") +
                                   AdoConnectionString::quoteValue(password) +
                                   QStringLiteral(";Persist Security Info=True;User ID=") +
                                   AdoConnectionString::quoteValue(user) +
                                   QStringLiteral(";Initial Catalog=") +
                                   AdoConnectionString::quoteValue(database) +
                                   QStringLiteral(";Data Source=127.0.0.1,%1").arg(server.port()));
    // open() always fails here because the fake closes after the login; only what arrived is
    // checked.
    QVERIFY_THROWS_EXCEPTION(DbError, connection.open());
    const auto login = server.login();
    QVERIFY(login.received);
    QCOMPARE(login.user, user);
    QCOMPARE(login.password, password);
    QCOMPARE(login.database, database);
}

// "localhost" alone: SQL Server's default port, as a client on Windows connects.
void TstFakeSqlServer::fakeSqlServerBareHostNameReachesPort1433() {
    // Asks for port 1433 explicitly.
    LoginCapturingServer server(LoginCapturingServer::kEncryptNotSupported, "127.0.0.1", 1433);
    // Any other port means 1433 could not be had, so the test is skipped instead of failing.
    if (server.port() != 1433) {
        QSKIP("port 1433 on 127.0.0.1 is taken");
    }
    DbConnection connection;
    connection.setServerSecurity(allowUnencrypted());
    connection.setConnectionString(loginString(QStringLiteral("localhost")));
    QVERIFY_THROWS_EXCEPTION(DbError, connection.open());
    const auto login = server.login();
    QVERIFY(login.preLoginReceived);
    QVERIFY(login.received);
    QCOMPARE(login.user, QStringLiteral("sa"));
}

// The client's pre-login asks for an encrypted session (ENCRYPT_ON) unless told otherwise.
void TstFakeSqlServer::fakeSqlServerAsksForEncryptionByDefault() {
    // Each encryption test uses its own loopback address, so no test's listener is reached by
    // another.
    LoginCapturingServer server(LoginCapturingServer::kEncryptNotSupported, "127.0.0.32");
    QVERIFY(server.port() > 0);
    DbConnection connection;
    connection.setConnectionString(loginString(QStringLiteral("127.0.0.32,%1").arg(server.port())));
    QVERIFY_THROWS_EXCEPTION(DbError, connection.open());
    // The fake still answers not supported; only what the client asked for is checked.
    QCOMPARE(server.login().clientEncryption, int(LoginCapturingServer::kEncryptOn));
}

// A peer in the middle that answers "no encryption" must not get the sysadmin password.
void TstFakeSqlServer::fakeSqlServerDecliningEncryptionGetsNoLogin() {
    LoginCapturingServer server(LoginCapturingServer::kEncryptNotSupported, "127.0.0.33");
    QVERIFY(server.port() > 0);
    DbConnection connection;
    const QString source = QStringLiteral("127.0.0.33,%1").arg(server.port());
    connection.setConnectionString(loginString(source));
    try {
        connection.open();
        QFAIL("open() succeeded");
    } catch (const DbError& error) {
        QVERIFY2(error.text().contains(QStringLiteral("does not support encryption")),
                 qPrintable(error.text()));
        // The message names the data source but not the password.
        QVERIFY(error.text().contains(source));
        QVERIFY(!error.text().contains(QStringLiteral("s3cret!")));
    }
    const auto login = server.login();
    QVERIFY(login.preLoginReceived);
    // A pre-login arrived, but no login followed: the client stopped once told there was no
    // encryption.
    QVERIFY(!login.received);
    QVERIFY(!connection.isOpen());
}

// Only the explicit setting lets an old server without encryption have the login.
void TstFakeSqlServer::fakeSqlServerAllowedUnencryptedGetsTheLogin() {
    LoginCapturingServer server(LoginCapturingServer::kEncryptNotSupported, "127.0.0.34");
    QVERIFY(server.port() > 0);
    DbConnection connection;
    connection.setServerSecurity(allowUnencrypted());
    connection.setConnectionString(loginString(QStringLiteral("127.0.0.34,%1").arg(server.port())));
    QVERIFY_THROWS_EXCEPTION(DbError, connection.open());
    const auto login = server.login();
    QVERIFY(login.received);
    QCOMPARE(login.password, QStringLiteral("s3cret!"));
    // With encryption not required the client asks for none (kEncryptOff), and the password
    // arrives readable.
    QCOMPARE(login.clientEncryption, int(LoginCapturingServer::kEncryptOff));
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstFakeSqlServer)
#include "tst_FakeSqlServer.moc"
