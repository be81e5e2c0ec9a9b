// The SQL Server engine's TLS against a fake server on the loopback address that speaks the
// TDS pre-login and TLS handshake (no real SQL Server runs here): by default the session is
// encrypted without verifying the certificate; with a CA file the certificate's chain and
// host name are verified before the login, and the password goes nowhere else.
#include "ConnectionString.h"
#include "DbConnection.h"
#include "DbError.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

using namespace qmad::db;

namespace {

bool readExact(int fd, QByteArray& out, int size) {
    out.resize(size);
    int done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) {
            return false;
        }
        const ssize_t n = ::recv(fd, out.data() + done, size - done, 0);
        if (n <= 0) {
            return false;
        }
        done += int(n);
    }
    return true;
}

bool readPacket(int fd, QByteArray& body) {
    QByteArray header;
    if (!readExact(fd, header, 8)) {
        return false;
    }
    const int length = (quint8(header[2]) << 8) | quint8(header[3]);
    return length >= 8 && readExact(fd, body, length - 8);
}

void sendPacket(int fd, quint8 type, const QByteArray& body) {
    QByteArray packet;
    const int length = 8 + int(body.size());
    packet.append(char(type)).append(char(1)).append(char(length >> 8)).append(char(length));
    packet.append(char(0)).append(char(0)).append(char(1)).append(char(0));
    packet.append(body);
    ::send(fd, packet.constData(), packet.size(), MSG_NOSIGNAL);
}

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

    TlsSqlServer(const char* host, const QString& certFile, const QString& keyFile) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_num_tickets(ctx_, 0);  // nothing may follow the handshake unasked
        // TLS 1.2, as SQL Server offers inside TDS 7.x pre-login packets.
        SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(ctx_, QFile::encodeName(certFile).constData()) !=
                1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, QFile::encodeName(keyFile).constData(),
                                        SSL_FILETYPE_PEM) != 1) {
            return;
        }
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &address.sin_addr);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
            thread_ = std::thread([this] { serve(); });
        }
    }
    ~TlsSqlServer() {
        result();
        if (fd_ >= 0) {
            ::close(fd_);
        }
        SSL_CTX_free(ctx_);
    }
    int port() const { return port_; }
    Result result() {
        stopping_ = true;
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        return result_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0 || stopping_) {
                return;
            }
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            answer(client);
            ::close(client);
        }
    }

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
        const char payload[] = {0, 0, 11, 0, 6, 1, 0, 17, 0, 1, char(0xFF), 15, 0, 0, 0, 0, 0, 1};
        sendPacket(client, 4, QByteArray(payload, sizeof payload));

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
                const QByteArray login = plain.mid(8);
                const int offset = quint8(login[44]) | (quint8(login[45]) << 8);
                const int chars = quint8(login[46]) | (quint8(login[47]) << 8);
                QByteArray bytes = login.mid(offset, 2 * chars);
                for (char& c : bytes) {
                    const quint8 b = quint8(c) ^ 0xA5;
                    c = char(quint8((b >> 4) | (b << 4)));
                }
                result_.password =
                    QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), chars);
            }
        }
        SSL_free(ssl);
    }

    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    Result result_;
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
        QVERIFY(qEnvironmentVariableIsEmpty("FREETDSCONF"));  // put back after the open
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

QTEST_GUILESS_MAIN(TstFakeSqlServerTls)
#include "tst_FakeSqlServerTls.moc"
