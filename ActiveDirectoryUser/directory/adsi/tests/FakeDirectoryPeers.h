#pragma once

// Peers that stand between the directory layer and the real test domain, as a hostile network
// would: a DNS server that names whatever a test wants, and a TLS relay that presents a
// certificate of its own name (from a CA the test trusts) and passes the LDAP stream on to
// the real controller, recording what the client sent. Both run on a thread of their own, so
// they answer while the layer blocks the test's thread.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

// Certificates made for a test: one CA and server certificates it signs.
class TestCertificates {
public:
    TestCertificates();
    bool isValid() const { return valid_; }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    // Certificate and key files for `hostName` (subject alternative name DNS:hostName).
    bool issue(const QString& hostName, QString& certificateFile, QString& keyFile);

private:
    bool openssl(const QStringList& arguments);
    QTemporaryDir dir_;
    bool valid_ = false;
};

// What a fake DNS server answers: SRV and A records by name (case ignored); any other name
// gets "no such name".
struct FakeDnsRecords {
    struct Srv {
        int priority = 0, weight = 100, port = 0;
        QString target;
    };
    QHash<QString, QList<Srv>> srv;
    QHash<QString, QStringList> a;  // IPv4 addresses
};

class FakeDirectoryPeers {
public:
    FakeDirectoryPeers();
    ~FakeDirectoryPeers();

    // A DNS server on address:53 (UDP).
    bool startDns(const QString& address, const FakeDnsRecords& records);
    // A TLS server on address:port with the certificate of `certificateFile`/`keyFile`; each
    // connection is passed on inside TLS to upstreamAddress:upstreamPort, whose certificate
    // must name upstreamName and chain to upstreamCaFile.
    bool startRelay(const QString& address, int port, const QString& certificateFile,
                    const QString& keyFile, const QString& upstreamAddress, int upstreamPort,
                    const QString& upstreamName, const QString& upstreamCaFile);

    // What the relay saw: connections accepted, the bind requests clients sent ("simple" or
    // "sasl:MECHANISM"), and every byte clients sent (after TLS).
    int connections() const;
    QStringList binds() const;
    QByteArray clientBytes() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> context_;  // lives on thread_: the peers' parent
    QThread thread_;
};

// A hostile network in front of the test domain (AD_* facts of connection.env): its DNS
// server names `serverName` as the domain's only controller (_ldap._tcp.dc._msdcs, LDAPS),
// and the relay with a certificate for that name stands at that name's address; the
// domain's KDC stays reachable (_kerberos._tcp). Addresses 127.<n>.0.53 (DNS) and
// 127.<n>.0.36 (relay) for a test domain on 127.0.0.<n>.
class HostileNetwork {
public:
    HostileNetwork(const QHash<QString, QString>& facts, const QString& serverName);
    // Empty when all is set up, else what failed.
    QString error() const { return error_; }
    QString dnsServer() const { return net_ + QStringLiteral("53"); }
    // The CAs the client trusts: the test domain's and the one that signed the relay's.
    QString trustedCaFile() const { return dir_.filePath(QStringLiteral("trusted.pem")); }
    const FakeDirectoryPeers& peers() const { return peers_; }

private:
    QString net_, error_;
    QTemporaryDir dir_;
    TestCertificates certificates_;
    FakeDirectoryPeers peers_;
};
