#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>

// The test domain controller of the CTest fixture test_ad: its facts from
// $QMAD_BINARY_DIR/test-ad/connection.env, and a Kerberos ticket cache of this test program.
class TestDomain {
public:
    // Reads the facts; isValid() is false (with the reason in error()) when they are missing.
    TestDomain();

    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString fact(const QString& key) const { return facts_.value(key); }

    QString netbiosName() const { return fact(QStringLiteral("AD_DOMAIN")); }  // CLINIC
    QString dnsName() const { return fact(QStringLiteral("AD_DNS_DOMAIN")); }  // clinic.test
    QString ip() const { return fact(QStringLiteral("AD_IP")); }

    // The "Directory" section of journal.ini that maps both domain names to the controller,
    // trusts its CA and asks its DNS server (so nothing leaves the loopback interface).
    QString directorySection() const;

    // kinit user@REALM into this program's own credential cache (KRB5CCNAME and KRB5_CONFIG
    // are set for the whole process). False with a warning when kinit fails.
    bool kinit(const QString& user, const QString& password);

    // Runs samba-tool on the controller's own database (-s its smb.conf), for tests that add
    // an account and remove it afterwards. False (with a warning unless quiet) on failure.
    bool sambaTool(const QStringList& arguments, bool quiet = false) const;
    // The same, giving what samba-tool wrote (empty on failure).
    QString sambaToolOutput(const QStringList& arguments) const;

private:
    bool runSambaTool(const QStringList& arguments, bool quiet, QString& output) const;
    QMap<QString, QString> facts_;
    QString error_;
    QTemporaryDir cacheDir_;
};
