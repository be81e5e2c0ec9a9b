// The SQL Server engine's TLS against a fake server on the loopback address that speaks the
// TDS pre-login and TLS handshake (no real SQL Server runs here): by default the session is
// encrypted without verifying the certificate; with a CA file the certificate's chain and
// host name are verified before the login, and the password goes nowhere else.
#include "ConnectionString.h"
#include "DbConnection.h"
#include "DbError.h"
#include "FakeTdsPeer.h"
#include "FreeTdsConfigFolder.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace qmad::db;
using namespace qmad::db::fakesqlserver;

namespace {

// A fake SQL Server with a TLS certificate: answers the pre-login with "encryption on", runs
// the TLS handshake inside pre-login packets as TDS does, then reads the LOGIN7 packet
// inside TLS and closes.
class TlsSqlServer {
public:
    struct Result {
        bool handshakeDone = false;
        bool loginReceived = false;
        QString password;
    };

    TlsSqlServer(const char* host, const QString& certFile, const QString& keyFile)
        : listener_(host, 0, 4) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_num_tickets(ctx_, 0);  // nothing may follow the handshake unasked
        // TLS 1.2, as SQL Server offers inside TDS 7.x pre-login packets.
        SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
        certificateLoaded_ =
            SSL_CTX_use_certificate_chain_file(ctx_, QFile::encodeName(certFile).constData()) ==
                1 &&
            SSL_CTX_use_PrivateKey_file(ctx_, QFile::encodeName(keyFile).constData(),
                                        SSL_FILETYPE_PEM) == 1;
        if (certificateLoaded_) {
            listener_.start([this](int client) { answer(client); });
        }
    }
    ~TlsSqlServer() {
        listener_.stop();
        SSL_CTX_free(ctx_);
    }
    int port() const { return certificateLoaded_ ? listener_.port() : 0; }
    Result result() {
        listener_.stop();
        return result_;
    }

private:
    // Moves what TLS wants to send into one pre-login packet.
    static void flushHandshake(int client, BIO* out) {
        QByteArray bytes;
        char buffer[4096];
        int n;
        while ((n = BIO_read(out, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, n);
        }
        if (!bytes.isEmpty()) {
            sendPacket(client, 0x12, bytes);
        }
    }

    void answer(int client) {
        QByteArray body;
        if (!readPacket(client, body)) {
            return;
        }
        sendPreLoginAnswer(client, 15, 1);  // encryption on

        SSL* ssl = SSL_new(ctx_);
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        SSL_set_bio(ssl, in, out);
        SSL_set_accept_state(ssl);
        bool done = false;
        while (!done) {
            if (!readPacket(client, body)) {
                break;
            }
            BIO_write(in, body.constData(), int(body.size()));
            const int r = SSL_do_handshake(ssl);
            flushHandshake(client, out);
            if (r == 1) {
                done = true;
            } else if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) {
                break;
            }
        }
        if (done) {
            result_.handshakeDone = true;
            // From here on TLS records travel bare; the first TDS packet is the login.
            QByteArray plain;
            char buffer[8192];
            while (plain.size() < 8 ||
                   plain.size() < ((quint8(plain[2]) << 8) | quint8(plain[3]))) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n > 0) {
                    plain.append(buffer, n);
                    continue;
                }
                if (SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ) {
                    break;
                }
                pollfd p{client, POLLIN, 0};
                const ssize_t got =
                    ::poll(&p, 1, 10000) > 0 ? ::recv(client, buffer, sizeof buffer, 0) : -1;
                if (got <= 0) {
                    break;
                }
                BIO_write(in, buffer, int(got));
            }
            if (plain.size() > 88 && quint8(plain[0]) == 0x10) {
                result_.loginReceived = true;
                result_.password = login7Field(plain.mid(8), 2);
            }
        }
        SSL_free(ssl);
    }

    SSL_CTX* ctx_ = nullptr;
    bool certificateLoaded_ = false;
    Result result_;
    FakeSqlServerListener listener_;  // last: stopped before the rest goes
};

}  // namespace

class TstFakeSqlServerTls : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString file(const QString& name) const { return dir_.filePath(name); }

    bool openssl(const QStringList& arguments) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral("openssl"), arguments);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }
    // A CA and a server certificate it signs for the given names.
    bool makeCertificates(const QString& ca, const QString& server, const QString& names) {
        if (!QFile::exists(file(ca + ".pem")) &&
            !openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                      "/CN=" + ca, "-keyout", ca + ".key", "-out", ca + ".pem"})) {
            return false;
        }
        QFile ext(file(server + ".ext"));
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write(("subjectAltName=" + names).toUtf8()) < 0) {
            return false;
        }
        ext.close();
        return openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + server, "-keyout",
                        server + ".key", "-out", server + ".csr"}) &&
               openssl({"x509", "-req", "-in", server + ".csr", "-CA", ca + ".pem", "-CAkey",
                        ca + ".key", "-CAcreateserial", "-days", "2", "-extfile", server + ".ext",
                        "-out", server + ".pem"});
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
            QSKIP("the openssl command is needed to make the test certificates");
        }
        QVERIFY(makeCertificates("ca", "server", "IP:127.0.0.36,DNS:sql.clinic.test"));
        QVERIFY(makeCertificates("ca", "elsewhere", "DNS:elsewhere.clinic.test"));
        QVERIFY(makeCertificates("otherca", "stranger", "IP:127.0.0.36"));
    }

    void fakeSqlServerTlsCertificate_data() {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<bool>("loginSent");
        QTest::newRow("default: encrypted, certificate not verified") << "stranger"
                                                                      << "" << true;
        QTest::newRow("CA file: chain and name match") << "server"
                                                       << "ca.pem" << true;
        QTest::newRow("CA file: signed by another CA") << "stranger"
                                                       << "ca.pem" << false;
        QTest::newRow("CA file: issued for another name") << "elsewhere"
                                                          << "ca.pem" << false;
    }
    void fakeSqlServerTlsCertificate() {
        QFETCH(QString, certificate);
        QFETCH(QString, caFile);
        QFETCH(bool, loginSent);
        TlsSqlServer server("127.0.0.36", file(certificate + ".pem"), file(certificate + ".key"));
        QVERIFY(server.port() > 0);
        SqlServerSecurity security;
        if (!caFile.isEmpty()) {
            security.caFile = file(caFile);
        }
        DbConnection connection;
        connection.setServerSecurity(security);
        connection.setConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Password=T0pSecret;User ID=sa;Initial Catalog=;"
                           "Data Source=127.0.0.36,%1")
                .arg(server.port()));
        try {
            connection.open();
            QFAIL("open() succeeded against a fake");
        } catch (const DbError& error) {
            QVERIFY(!error.text().contains(QStringLiteral("T0pSecret")));
        }
        const TlsSqlServer::Result result = server.result();
        QCOMPARE(result.loginReceived, loginSent);
        if (loginSent) {
            QVERIFY(result.handshakeDone);
            QCOMPARE(result.password, QStringLiteral("T0pSecret"));  // inside TLS only
        }
        // The environment stays as main set it; the connection's section is gone again.
        const QString configFile = FreeTdsConfigFolder::activeConfigFile();
        QVERIFY(!configFile.isEmpty());
        QCOMPARE(qgetenv("FREETDSCONF"), QFile::encodeName(configFile));
        QVERIFY(!QFileInfo::exists(configFile));
    }

    void fakeSqlServerTlsMissingCaFileIsRefused() {
        TlsSqlServer server("127.0.0.36", file("server.pem"), file("server.key"));
        SqlServerSecurity security;
        security.caFile = file("missing.pem");
        DbConnection connection;
        connection.setServerSecurity(security);
        connection.setConnectionString(
            QStringLiteral("Password=x;User ID=sa;Data Source=127.0.0.36,%1").arg(server.port()));
        try {
            connection.open();
            QFAIL("open() succeeded");
        } catch (const DbError& error) {
            QVERIFY2(error.text().contains(QStringLiteral("missing.pem")),
                     qPrintable(error.text()));
        }
        const TlsSqlServer::Result result = server.result();
        QVERIFY(!result.handshakeDone);
        QVERIFY(!result.loginReceived);
    }
};

// As the programs do: the driver's configuration folder is made and named in FREETDSCONF
// before any thread starts.
int main(int argc, char* argv[]) {
    const FreeTdsConfigFolder freeTdsConfig;
    qputenv("FREETDSCONF", freeTdsConfig.environmentValue());
    QCoreApplication app(argc, argv);
    TstFakeSqlServerTls test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_FakeSqlServerTls.moc"
