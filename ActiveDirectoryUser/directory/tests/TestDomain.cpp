/*
 * Gives tests the facts of a test domain controller and runs the Kerberos and Samba command-line
 * tools against it. The constructor loads and trims the facts, and an empty error_ marks them
 * usable. kinit() points the whole process at this object's own credential cache. The samba-tool
 * calls always add the controller's smb.conf.
 */
#include "TestDomain.h"

#include <QProcess>
#include <QProcessEnvironment>

#include "ConnectionFacts.h"

TestDomain::TestDomain() {
    // This path only appears in error texts; the facts come from readConnectionFacts().
    const QString path = qEnvironmentVariable("QMAD_BINARY_DIR") + "/test-ad/connection.env";
    const QHash<QString, QString> facts = readConnectionFacts();
    if (facts.isEmpty()) {
        error_ = "no test domain facts at " + path;
        return;
    }
    for (auto it = facts.cbegin(); it != facts.cend(); ++it)
        facts_.insert(it.key().trimmed(), it.value().trimmed());
    // The facts count as complete only when both the IP and the NetBIOS name are non-empty.
    if (ip().isEmpty() || netbiosName().isEmpty())
        error_ = "incomplete test domain facts in " + path;
}

QString TestDomain::directorySection() const {
    const QString uri = fact(QStringLiteral("AD_LDAP_URI"));
    // %2 is used twice, so both domain names map to the same controller URI, for example
    // Server.CLINIC and Server.clinic.test.
    return QStringLiteral("[Directory]\nServer.%1=%2\nServer.%3=%2\nCAFile=%4\nDNSServer=%5\n")
        .arg(netbiosName(), uri, dnsName(), fact(QStringLiteral("AD_CA_CERT")), ip());
}

bool TestDomain::kinit(const QString& user, const QString& password) {
    qputenv("KRB5_CONFIG", fact(QStringLiteral("AD_KRB5_CONFIG")).toLocal8Bit());
    qputenv("KRB5CCNAME", ("FILE:" + cacheDir_.filePath(QStringLiteral("krb5cc"))).toLocal8Bit());
    QProcess kinit;
    kinit.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    kinit.start(QStringLiteral("kinit"), {user + u'@' + fact(QStringLiteral("AD_REALM"))});
    if (!kinit.waitForStarted(5000)) {
        qWarning("kinit did not start");
        return false;
    }
    // The password goes to kinit's standard input followed by a newline, and closing the channel
    // gives kinit end of input.
    kinit.write((password + u'\n').toUtf8());
    kinit.closeWriteChannel();
    kinit.waitForFinished(30000);
    // Success needs a normal exit with code 0.
    if (kinit.exitStatus() != QProcess::NormalExit || kinit.exitCode() != 0) {
        qWarning("kinit failed: %s", kinit.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool TestDomain::sambaTool(const QStringList& arguments, bool quiet) const {
    QString output;
    return runSambaTool(arguments, quiet, output);
}

QString TestDomain::sambaToolOutput(const QStringList& arguments) const {
    QString output;
    return runSambaTool(arguments, false, output) ? output : QString();
}

bool TestDomain::runSambaTool(const QStringList& arguments, bool quiet, QString& output) const {
    QProcess tool;
    tool.start(QStringLiteral("samba-tool"),
               arguments + QStringList{QStringLiteral("-s"), fact(QStringLiteral("AD_SMB_CONF"))});
    // A run fails on a timeout of 120 seconds, a crash or a non-zero exit code. The output is set
    // only on success, so an empty text returned by sambaToolOutput can also mean a successful run
    // that printed nothing.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        if (!quiet)
            qWarning("samba-tool %s: %s", qPrintable(arguments.join(u' ')),
                     tool.readAllStandardError().constData());
        return false;
    }
    output = QString::fromUtf8(tool.readAllStandardOutput());
    return true;
}
