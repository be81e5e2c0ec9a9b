// Every wait of the directory layer can be stopped, whatever the other side does: a fake
// controller that sends its answer a byte at a time is stopped as fast as a silent one, and a
// helper step that cannot be interrupted (a Kerberos bind whose KDC never answers) delays
// neither unloading the layer nor the end of the program once it was given up.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "ADHelper.h"
#include "ConnectionFacts.h"

using namespace qmad::adsi;

namespace {

// A listening socket on the loopback interface, on a port of the system's choosing.
int listenOnLoopback(int type, quint16& port) {
    const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t length = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(s, 4) != 0) ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (s >= 0)
            ::close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

// A fake LDAP server (no real controller can be made to do this): it accepts one
// connection and answers whatever it is asked with the start of a large message, one byte
// every `gapMs` milliseconds, never completing it. With gapMs 0 it stays silent.
class FakeTricklingServer {
public:
    explicit FakeTricklingServer(int gapMs) : gapMs_(gapMs) {
        listener_ = listenOnLoopback(SOCK_STREAM, port_);
        if (listener_ >= 0)
            thread_ = std::thread([this] { serve(); });
    }
    ~FakeTricklingServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    bool isListening() const { return listener_ >= 0; }
    QString uri() const { return QStringLiteral("ldap://127.0.0.1:%1").arg(port_); }
    int bytesSent() const { return sent_; }

private:
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 50) <= 0) {
        }
        if (stop_)
            return;
        const int c = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0)
            return;
        // A SEQUENCE of 1 MiB, message id 1, then octets that never add up to it.
        static const unsigned char head[] = {0x30, 0x84, 0x00, 0x10, 0x00, 0x00, 0x02, 0x01, 0x01};
        char discard[4096];
        for (int i = 0; !stop_; ++i) {
            while (::recv(c, discard, sizeof discard, 0) > 0) {
            }
            if (gapMs_ > 0) {
                const unsigned char byte = i < int(sizeof head) ? head[i] : 0x04;
                if (::send(c, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
                ++sent_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs_ > 0 ? gapMs_ : 20));
        }
        ::close(c);
    }

    const int gapMs_;
    quint16 port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

// The child's part of abandonedBindDelaysNoExit: a Kerberos bind to the test domain whose KDC
// (a socket of this process that never answers) keeps the bind waiting; the wait hook says
// stop once the KDC has been asked. Prints the status, unloads the layer and ends.
int runAbandonedBind() {
    const QHash<QString, QString> ad = readConnectionFacts();
    quint16 port = 0;
    const int udp = listenOnLoopback(SOCK_DGRAM, port);
    const int tcp = listenOnLoopback(SOCK_STREAM, port);
    QFile realConfig(ad.value("AD_KRB5_CONFIG"));
    if (udp < 0 || tcp < 0 || !realConfig.open(QIODevice::ReadOnly)) {
        std::printf("no silent KDC\n");
        return 2;
    }
    QString config = QString::fromUtf8(realConfig.readAll());
    config.replace(QRegularExpression(QStringLiteral("kdc\\s*=\\s*\\S+")),
                   QStringLiteral("kdc = 127.0.0.1:%1").arg(port));
    QTemporaryDir folder;
    QFile silentConfig(folder.filePath("krb5.conf"));
    if (!silentConfig.open(QIODevice::WriteOnly) || silentConfig.write(config.toUtf8()) < 0)
        return 2;
    silentConfig.close();
    qputenv("KRB5_CONFIG", silentConfig.fileName().toLocal8Bit());

    ADsBindLibrary();
    DirectoryOptions options;
    options.servers.insert("CLINIC.TEST", ad.value("AD_LDAP_URI"));
    options.caFile = ad.value("AD_CA_CERT");
    options.dnsServer = ad.value("AD_IP");
    options.timeoutSeconds = 60;
    ADsConfigure(options);
    ADsSetWaitHook([&] {
        pollfd asked[2] = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
        return ::poll(asked, 2, 0) == 0;
    });
    std::shared_ptr<IADsContainer> container;
    const HRESULT hr = ADsGetObject("WinNT://CLINIC.TEST", container);
    std::printf("stopped 0x%08x %s\n", static_cast<unsigned>(hr), qPrintable(ADsStatusText(hr)));
    std::fflush(stdout);
    ADsSetWaitHook({});
    ADsReleaseLibrary();
    return 0;
}

}  // namespace

class TestStoppableWaits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ADsBindLibrary(); }
    void cleanup() { ADsSetWaitHook({}); }
    void cleanupTestCase() { ADsReleaseLibrary(); }

    // The login's first question goes to a server that answers a byte every 50 ms (or not at
    // all): the hook is asked as often either way, and its "stop" ends the login within half
    // a second instead of at the 15 s time-out.
    void fakeTricklingServerIsStoppedAtOnce_data() {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("silent") << 0;
        QTest::newRow("a byte every 50 ms") << 50;
        QTest::newRow("a byte every 10 ms") << 10;
    }
    void fakeTricklingServerIsStoppedAtOnce() {
        QFETCH(int, gapMs);
        FakeTricklingServer server(gapMs);
        QVERIFY(server.isListening());
        DirectoryOptions options;
        options.servers.insert("TRICKLE", server.uri());
        options.timeoutSeconds = 15;
        ADsConfigure(options);
        // "Stoppa" is pressed one second into the login: from then on the hook says stop.
        const qint64 stopAt = 1000;
        QElapsedTimer clock;
        QVector<qint64> asked;
        clock.start();
        ADsSetWaitHook([&] {
            asked.append(clock.elapsed());
            return asked.last() < stopAt;
        });
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsGetObject("WinNT://TRICKLE", container);
        const qint64 ended = clock.elapsed();
        QVERIFY2(hr == E_ABORT, qPrintable(ADsStatusText(hr)));
        QVERIFY(!container);
        if (gapMs > 0)
            QVERIFY2(server.bytesSent() > 5, qPrintable(QString::number(server.bytesSent())));
        QVERIFY2(ended >= stopAt && ended - stopAt <= 500, qPrintable(QString::number(ended)));
        // Asked all along: the typical gap within 100 ms (a loaded machine may wake late now
        // and then).
        QVector<qint64> gaps;
        for (int i = 1; i < asked.size(); ++i)
            gaps.append(asked[i] - asked[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        QVERIFY(gaps.size() >= 5);
        QVERIFY2(gaps[gaps.size() / 2] <= 100, qPrintable(QString::number(gaps[gaps.size() / 2])));
    }

    // "Stoppa" during a Kerberos bind whose KDC does not answer: the login returns at once,
    // and the program that gave the bind up unloads the layer and ends within a second,
    // though the bind's helper thread is still waiting for the KDC (it would for half a
    // minute).
    void abandonedBindDelaysNoExit() {
        const QHash<QString, QString> ad = readConnectionFacts();
        QVERIFY2(!ad.isEmpty(), "no test domain: run with the test_ad fixture");
        QTemporaryDir folder;
        const QString cache = "FILE:" + folder.filePath("krb5cc");
        QProcess kinit;
        QProcessEnvironment kinitEnvironment = QProcessEnvironment::systemEnvironment();
        kinitEnvironment.insert("KRB5_CONFIG", ad["AD_KRB5_CONFIG"]);
        kinitEnvironment.insert("KRB5CCNAME", cache);
        kinit.setProcessEnvironment(kinitEnvironment);
        kinit.start("kinit", {"alice@" + ad["AD_REALM"]});
        QVERIFY(kinit.waitForStarted());
        kinit.write((ad["AD_ALICE_PASSWORD"] + '\n').toUtf8());
        kinit.closeWriteChannel();
        QVERIFY(kinit.waitForFinished(30000));
        QVERIFY2(kinit.exitCode() == 0, kinit.readAllStandardError().constData());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KRB5CCNAME", cache);
        environment.insert("QMAD_ABANDONED_BIND_CHILD", "1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QElapsedTimer sinceStopped;
        QByteArray line;
        while (!line.endsWith('\n') && child.state() == QProcess::Running &&
               child.waitForReadyRead(60000))
            line += child.readAllStandardOutput();
        sinceStopped.start();
        line += child.readAllStandardOutput();
        QVERIFY2(line.startsWith("stopped 0x80004004"), line.constData());  // E_ABORT
        QVERIFY2(line.contains("Kerberos bind"), line.constData());
        QVERIFY(child.waitForFinished(60000));
        const qint64 exitTook = sinceStopped.elapsed();
        qInfo("the program ended %lld ms after the bind was given up", exitTook);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(exitTook < 1000, qPrintable(QString::number(exitTook)));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("QMAD_ABANDONED_BIND_CHILD"))
        return runAbandonedBind();
    TestStoppableWaits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_StoppableWaits.moc"
