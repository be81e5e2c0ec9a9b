// The program's --help and --version, run as an administrator runs them: the real program
// in a child process, with no display at all.
#include <unistd.h>
#include <QProcess>
#include <QTest>
#include <csignal>

class tst_CommandLine : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void closedOutputEndsNormally_data();
    void closedOutputEndsNormally();

private:
    struct Result {
        int exitCode = -1;
        QString out, err;
    };
    Result run(const QStringList& arguments);
};

tst_CommandLine::Result tst_CommandLine::run(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display and a platform that does not exist: any attempt to open a window fails.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QMAD_PROGRAM), arguments);
    Result result;
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return result;
    }
    result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    result.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(program.readAllStandardError());
    return result;
}

void tst_CommandLine::answers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expectedLines");
    const QStringList version = {QStringLiteral("qmaduser " QMAD_VERSION)};
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("-v") << QStringList{"-v"} << version;
    const QStringList help = {QStringLiteral("Usage: "), QStringLiteral("-h, --help"),
                              QStringLiteral("-v, --version")};
    QTest::newRow("--help") << QStringList{"--help"} << help;
    QTest::newRow("-h") << QStringList{"-h"} << help;
    QTest::newRow("help before version") << QStringList{"--help", "--version"} << help;
}

void tst_CommandLine::answers() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expectedLines);
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    for (const QString& text : expectedLines)
        QVERIFY2(result.out.contains(text), qPrintable(result.out + result.err));
    if (arguments.contains(QLatin1String("--help")))
        QVERIFY2(!result.out.contains(QStringLiteral("qmaduser " QMAD_VERSION "\n")),
                 qPrintable(result.out));
}

// The programs ignore SIGPIPE themselves: a write to an output whose reader has gone (a
// pipe into a program that ended, a closed connection) gives an error, the program goes on
// and ends normally instead of being killed by the signal.
void tst_CommandLine::closedOutputEndsNormally_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("qmaduser --help") << QStringLiteral(QMAD_PROGRAM) << QStringList{"--help"};
    QTest::newRow("qmad-review --help")
        << QStringLiteral(QMAD_REVIEW_PROGRAM) << QStringList{"--help"};
    QTest::newRow("qmad-review, error text")
        << QStringLiteral(QMAD_REVIEW_PROGRAM) << QStringList{"--no-such-option"};
}

void tst_CommandLine::closedOutputEndsNormally() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    ::close(ends[0]);  // no reader: every write to the pipe fails
    const int writeEnd = ends[1];
    QProcess child;
    // Standard output and error both go to the pipe; the child starts with the default
    // action for SIGPIPE (this test program ignores it, which exec would pass on).
    child.setChildProcessModifier([writeEnd] {
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(writeEnd, STDOUT_FILENO);
        ::dup2(writeEnd, STDERR_FILENO);
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(program, arguments);
    const bool finished = child.waitForFinished(20000);
    ::close(writeEnd);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    QVERIFY(finished);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
