/*
 * Builds the fake peers for tests: TestCertificates runs openssl for a throwaway CA and server
 * certificates, and FakeDirectoryPeers owns a worker thread whose context object parents every
 * socket, so each start call does its setup there through a blocking queued call and then returns
 * its result. The DNS server parses each query by hand and answers from FakeDnsRecords. The relay
 * ends the client's TLS, forwards the plain bytes over a second TLS connection upstream, and cuts
 * the client stream into BER elements to record bind kinds. Counters, binds and bytes sit in a
 * mutex-guarded Shared that the worker thread writes and the test thread reads.
 */
#include "FakeDirectoryPeers.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUdpSocket>

namespace {

// One BER element at `pos`: its tag, where its content starts and how long it is. False
// when the buffer does not hold all of it yet.
bool readElement(const QByteArray& data, qsizetype pos, quint8& tag, qsizetype& start,
                 qsizetype& length) {
    // Needs at least a tag byte and a first length byte. In short form a length byte of 0x05 means
    // five content bytes, starting at pos + 2.
    if (data.size() - pos < 2)
        return false;
    tag = quint8(data[pos]);
    qsizetype at = pos + 1;
    length = quint8(data[at++]);
    // Long form: the low seven bits count the big-endian length bytes that follow; for 30 82 01 00
    // the length is 0x0100 = 256 and start is pos + 4. No length bytes, or more than four, are
    // refused.
    if (length & 0x80) {
        const int bytes = int(length & 0x7f);
        if (bytes < 1 || bytes > 4 || data.size() - at < bytes)
            return false;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | quint8(data[at++]);
    }
    start = at;
    // True only when the whole content is present, so the relay waits for more bytes instead of
    // parsing half a message.
    return data.size() - start >= length;
}

// The kind of a bind request in one LDAPMessage's content, empty for other operations.
QString bindKind(const QByteArray& message) {
    // `message` is the content of one LDAPMessage: the messageID element, then directly after it
    // the protocol operation.
    quint8 tag = 0;
    qsizetype start = 0, length = 0;
    if (!readElement(message, 0, tag, start, length) || tag != 0x02)  // messageID
        return {};
    const qsizetype op = start + length;
    if (!readElement(message, op, tag, start, length) || tag != 0x60)  // BindRequest
        return {};
    qsizetype at = start;
    // A BindRequest holds version, name and then the authentication choice; the first two are
    // stepped over by their lengths.
    for (int skip = 0; skip < 2; ++skip) {  // version, name
        if (!readElement(message, at, tag, start, length))
            return QStringLiteral("unreadable");
        at = start + length;
    }
    if (!readElement(message, at, tag, start, length))
        return QStringLiteral("unreadable");
    // Tag 0x80 carries a simple password; tag 0xa3 is a constructed SASL credential whose first
    // element, an octet string, names the mechanism, which is appended after "sasl:".
    if (tag == 0x80)
        return QStringLiteral("simple");
    if (tag == 0xa3 && readElement(message, start, tag, start, length) && tag == 0x04)
        return QStringLiteral("sasl:") + QString::fromLatin1(message.mid(start, length));
    return QStringLiteral("other");
}

// Wire form of a DNS name: each dot-separated label as a length byte and its Latin-1 bytes, ended
// by a zero byte; "kdc.test.lan" becomes 3 kdc 4 test 3 lan 0. Empty labels are dropped, so a
// trailing dot adds nothing.
QByteArray encodedName(const QString& name) {
    QByteArray out;
    for (const QString& label : name.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray l = label.toLatin1();
        out += char(l.size());
        out += l;
    }
    out += char(0);
    return out;
}

// Big-endian 16 bits: 636 gives the bytes 0x02 0x7c.
void append16(QByteArray& out, int value) {
    out += char((value >> 8) & 0xff);
    out += char(value & 0xff);
}

}  // namespace

// valid_ is true only when the temporary folder exists and openssl wrote a self-signed CA key and
// certificate, valid for two days; issue() signs with both files.
TestCertificates::TestCertificates() {
    valid_ = dir_.isValid() &&
             openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", dir_.filePath("ca.key"), "-out", caFile(), "-subj",
                      "/CN=Publicly Trusted Test CA", "-days", "2"});
}

bool TestCertificates::openssl(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    // Output channels are merged so the warning shows openssl's own message; a binary that does
    // not start, a run over 60 s or a nonzero exit all give false.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(arguments.join(' ')), p.readAll().constData());
        return false;
    }
    return true;
}

// The output paths are set before any step runs, so on false they may name files that were never
// written.
bool TestCertificates::issue(const QString& hostName, QString& certificateFile, QString& keyFile) {
    keyFile = dir_.filePath(hostName + ".key");
    certificateFile = dir_.filePath(hostName + ".pem");
    const QString request = dir_.filePath(hostName + ".csr");
    const QString extensions = dir_.filePath(hostName + ".ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // The extension file puts hostName into the certificate's subject alternative name.
    ext.write("subjectAltName=DNS:" + hostName.toLatin1() + "\n");
    ext.close();
    // A new key and signing request first, then the CA signs it; the signing command runs only
    // when the first one succeeded.
    return openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", keyFile, "-out", request, "-subj", "/CN=" + hostName}) &&
           openssl({"x509", "-req", "-in", request, "-CA", caFile(), "-CAkey",
                    dir_.filePath("ca.key"), "-CAcreateserial", "-out", certificateFile, "-days",
                    "2", "-extfile", extensions});
}

// Written on the peers' thread by the relay's handlers and read on the test thread through the
// accessors, so every access holds mutex.
struct FakeDirectoryPeers::Shared {
    mutable QMutex mutex;
    int connections = 0;
    QStringList binds;
    QByteArray clientBytes;
};

FakeDirectoryPeers::FakeDirectoryPeers()
    : shared_(std::make_shared<Shared>()), context_(std::make_unique<QObject>()) {
    // Objects parented to context_ live on thread_ and get their signals delivered there, so the
    // peers keep answering while the test's thread blocks.
    context_->moveToThread(&thread_);
    thread_.start();
}

FakeDirectoryPeers::~FakeDirectoryPeers() {
    // The sockets are closed on their own thread, before it ends.
    QObject* context = context_.get();
    // Blocks until the children are deleted on thread_; only then is the thread stopped and
    // joined, so it no longer runs when thread_ is destroyed.
    QMetaObject::invokeMethod(
        context, [context] { qDeleteAll(context->children()); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool FakeDirectoryPeers::startDns(const QString& address, const FakeDnsRecords& records) {
    bool ok = false;
    // The blocking queued call keeps the [&] captures valid while the lambda runs on thread_, and
    // ok is final before it is returned.
    QMetaObject::invokeMethod(
        context_.get(),
        [&] {
            auto* socket = new QUdpSocket(context_.get());
            ok = socket->bind(QHostAddress(address), 53);
            if (!ok) {
                qWarning("fake DNS: %s", qPrintable(socket->errorString()));
                return;
            }
            // records is copied into the handler, which outlives this call.
            QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, records] {
                while (socket->hasPendingDatagrams()) {
                    const QNetworkDatagram query = socket->receiveDatagram();
                    const QByteArray q = query.data();
                    if (q.size() < 17)
                        continue;
                    QStringList labels;
                    // The question's name starts after the fixed header; each label is a length
                    // byte and that many bytes, up to the zero byte.
                    qsizetype at = 12;
                    while (at < q.size() && q[at] != 0) {
                        const int n = quint8(q[at]);
                        labels << QString::fromLatin1(q.mid(at + 1, n));
                        at += n + 1;
                    }
                    // The question ends four bytes past the zero byte; the first two of them, read
                    // big-endian, are the type, where 33 selects the SRV table and 1 the A table.
                    const qsizetype questionEnd = at + 5;
                    if (questionEnd > q.size())
                        continue;
                    const int type = (quint8(q[at + 1]) << 8) | quint8(q[at + 2]);
                    const QString name = labels.join(QLatin1Char('.')).toLower();
                    QList<QByteArray> answers;
                    if (type == 33)
                        for (const auto& s : records.srv.value(name)) {
                            QByteArray data;
                            append16(data, s.priority);
                            append16(data, s.weight);
                            append16(data, s.port);
                            data += encodedName(s.target);
                            answers << data;
                        }
                    if (type == 1)
                        for (const QString& a : records.a.value(name)) {
                            const quint32 v = QHostAddress(a).toIPv4Address();
                            QByteArray data;
                            append16(data, int(v >> 16));
                            append16(data, int(v & 0xffff));
                            answers << data;
                        }
                    // A name in either table gets NOERROR even when the asked type has no records
                    // there; the answer list is then empty.
                    const bool known = records.srv.contains(name) || records.a.contains(name);
                    // The reply reuses the query's ID and says one question, answers.size()
                    // answers and no other records, then repeats the query's question.
                    QByteArray reply = q.left(2);
                    reply += char(0x81);
                    reply += char(known ? 0x80 : 0x83);  // NOERROR or NXDOMAIN
                    append16(reply, 1);
                    append16(reply, int(answers.size()));
                    append16(reply, 0);
                    append16(reply, 0);
                    reply += q.mid(12, questionEnd - 12);
                    for (const QByteArray& data : answers) {
                        reply += QByteArray::fromHex("c00c");
                        append16(reply, type);
                        append16(reply, 1);
                        reply += QByteArray::fromHex("0000003c");
                        append16(reply, int(data.size()));
                        reply += data;
                    }
                    socket->writeDatagram(reply, query.senderAddress(),
                                          quint16(query.senderPort()));
                }
            });
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

bool FakeDirectoryPeers::startRelay(const QString& address, int port,
                                    const QString& certificateFile, const QString& keyFile,
                                    const QString& upstreamAddress, int upstreamPort,
                                    const QString& upstreamName, const QString& upstreamCaFile) {
    // Copied so the handlers hold their own reference to the shared counters.
    bool ok = false;
    auto shared = shared_;
    QMetaObject::invokeMethod(
        context_.get(),
        [&] {
            QFile certificate(certificateFile), key(keyFile);
            if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
                return;
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(&certificate));
            configuration.setPrivateKey(QSslKey(&key, QSsl::Ec));
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            auto* server = new QSslServer(context_.get());
            server->setSslConfiguration(configuration);
            ok = server->listen(QHostAddress(address), quint16(port));
            if (!ok) {
                qWarning("relay: %s", qPrintable(server->errorString()));
                return;
            }
            // Counted when a TLS handshake begins, so a client that rejects the relay's
            // certificate still counts as a connection.
            QObject::connect(server, &QSslServer::startedEncryptionHandshake, server, [shared] {
                QMutexLocker lock(&shared->mutex);
                ++shared->connections;
            });
            // Read once here; the handler below copies this list and every other value it uses,
            // since startRelay's arguments are gone once it returns.
            const QList<QSslCertificate> upstreamCas = QSslCertificate::fromPath(upstreamCaFile);
            QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [=] {
                while (auto* client = qobject_cast<QSslSocket*>(server->nextPendingConnection())) {
                    // A child of the client, so deleting the client deletes it too.
                    auto* upstream = new QSslSocket(client);
                    QSslConfiguration up = QSslConfiguration::defaultConfiguration();
                    up.setCaCertificates(upstreamCas);
                    upstream->setSslConfiguration(up);
                    // Per-connection client bytes not yet cut into whole LDAPMessages.
                    auto pending = std::make_shared<QByteArray>();
                    QObject::connect(client, &QSslSocket::readyRead, client, [=] {
                        const QByteArray bytes = client->readAll();
                        // Forwarded before parsing, so recording never delays or changes the
                        // stream.
                        upstream->write(bytes);
                        *pending += bytes;
                        QMutexLocker lock(&shared->mutex);
                        shared->clientBytes += bytes;
                        // Each pass takes one complete top-level element from the front, records
                        // its bind kind if it is a bind, and drops it; an incomplete tail waits
                        // for the next read.
                        for (;;) {
                            quint8 tag = 0;
                            qsizetype start = 0, length = 0;
                            if (!readElement(*pending, 0, tag, start, length))
                                break;
                            const QString kind = bindKind(pending->mid(start, length));
                            if (!kind.isEmpty())
                                shared->binds << kind;
                            pending->remove(0, start + length);
                        }
                    });
                    QObject::connect(upstream, &QSslSocket::readyRead, client,
                                     [=] { client->write(upstream->readAll()); });
                    QObject::connect(upstream, &QSslSocket::disconnected, client,
                                     [=] { client->disconnectFromHost(); });
                    // Either side closing closes the other; the client is deleted later, taking
                    // the upstream socket with it.
                    QObject::connect(client, &QSslSocket::disconnected, client, [=] {
                        upstream->disconnectFromHost();
                        client->deleteLater();
                    });
                    // upstreamName, not upstreamAddress, is the name the upstream certificate is
                    // checked against, with upstreamCas as the trusted CAs.
                    upstream->connectToHostEncrypted(upstreamAddress, quint16(upstreamPort),
                                                     upstreamName);
                }
            });
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

int FakeDirectoryPeers::connections() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->connections;
}

QStringList FakeDirectoryPeers::binds() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->binds;
}

QByteArray FakeDirectoryPeers::clientBytes() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->clientBytes;
}

HostileNetwork::HostileNetwork(const QHash<QString, QString>& facts, const QString& serverName)
    : net_(QStringLiteral("127.") + facts.value("AD_IP").section('.', 3, 3) +
           QStringLiteral(".0.")) {
    QString certificate, key;
    // Each failure sets error_ and returns, so later steps do not run.
    if (!certificates_.isValid() || !certificates_.issue(serverName, certificate, key)) {
        error_ = QStringLiteral("no certificates");
        return;
    }
    QFile trusted(trustedCaFile());
    if (!trusted.open(QIODevice::WriteOnly)) {
        error_ = trusted.errorString();
        return;
    }
    // trusted.pem is the test domain's CA followed by the relay's CA, so a client using it accepts
    // either.
    for (const QString& ca : {facts.value("AD_CA_CERT"), certificates_.caFile()}) {
        QFile f(ca);
        if (!f.open(QIODevice::ReadOnly)) {
            error_ = ca + QStringLiteral(": ") + f.errorString();
            return;
        }
        trusted.write(f.readAll());
    }
    trusted.close();
    const QString dnsDomain = facts.value("AD_DNS_DOMAIN");
    FakeDnsRecords records;
    // The LDAP SRV record sends clients to serverName on 636, which resolves to the relay; the
    // Kerberos record still leads to the real controller's address.
    records.srv.insert("_ldap._tcp.dc._msdcs." + dnsDomain, {{0, 100, 636, serverName}});
    records.a.insert(serverName, {net_ + "36"});
    records.srv.insert("_kerberos._tcp." + dnsDomain, {{0, 100, 88, "kdc." + dnsDomain}});
    records.a.insert("kdc." + dnsDomain, {facts.value("AD_IP")});
    // The relay starts only if the DNS server did; it forwards to AD_IP:636 and checks that
    // controller's certificate against AD_DC_FQDN and the domain's CA.
    if (!peers_.startDns(dnsServer(), records))
        error_ = QStringLiteral("the fake DNS server did not start");
    else if (!peers_.startRelay(net_ + "36", 636, certificate, key, facts.value("AD_IP"), 636,
                                facts.value("AD_DC_FQDN"), facts.value("AD_CA_CERT")))
        error_ = QStringLiteral("the relay did not start");
}
