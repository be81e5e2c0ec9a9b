/*
 * Controls the test domain's controller as a process group whose ID sits in a pid file in the
 * domain folder: it checks the group is alive, signals all of it and restarts it with the restart
 * script. Stopping or killing it also starts a detached shell watchdog, so a test that ends early
 * cannot leave the domain down: a pause is resumed after 20 s unless a newer pause or SIGCONT came
 * first, and a killed controller is restarted after 60 s.
 */
#include "TestController.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QString>

namespace testad {

namespace {

QString domainFolder() {
    return qEnvironmentVariable("QMAD_BINARY_DIR") + QStringLiteral("/test-ad");
}

QString pauseTokenFile() {
    return domainFolder() + QStringLiteral("/pause.token");
}

// A pause's watchdog lets only that pause go on: a later pause has another token, and
// letting the controller go on removes it.
void startWatchdog(int signal, pid_t group) {
    QString script;
    // Restarts only when the pid file names a process and that process no longer exists.
    if (signal == SIGKILL) {
        script = QStringLiteral(
                     "sleep 60; p=$(cat '%1/samba.pid' 2>/dev/null) && [ -n \"$p\" ] && "
                     "! kill -0 \"$p\" 2>/dev/null && '%2/tests/test-ad/restart.sh' '%1'")
                     .arg(domainFolder(), qEnvironmentVariable("QMAD_SOURCE_DIR"));
    } else {
        // Process ID, count and time make each pause's token distinct; the file is truncated, so
        // it holds only the newest pause's token.
        static int pauses = 0;
        const QString token = QStringLiteral("%1-%2-%3")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++pauses)
                                  .arg(QDateTime::currentMSecsSinceEpoch());
        QFile file(pauseTokenFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(token.toUtf8());
        // kill with the negated group ID resumes the whole group.
        script = QStringLiteral(
                     "sleep 20; [ \"$(cat '%1' 2>/dev/null)\" = '%2' ] && "
                     "kill -CONT -- -%3")
                     .arg(pauseTokenFile(), token)
                     .arg(group);
    }
    // Its own output, so that nothing waits for it to end.
    QProcess::startDetached(QStringLiteral("sh"),
                            {QStringLiteral("-c"), "exec </dev/null >/dev/null 2>&1; " + script});
}

}  // namespace

void startWatchdog(int signal) {
    const pid_t group = controllerGroup();
    // 0 means no readable pid, and 1 is refused because kill with -1 would reach every process the
    // user may signal.
    if (group > 1)
        startWatchdog(signal, group);
}

pid_t controllerGroup() {
    QFile file(domainFolder() + QStringLiteral("/samba.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A file that holds no number gives 0.
    return static_cast<pid_t>(file.readAll().trimmed().toInt());
}

bool controllerAlive() {
    const pid_t group = controllerGroup();
    // Signal 0 only checks that the group leader's process exists.
    return group > 1 && ::kill(group, 0) == 0;
}

bool signalController(int signal) {
    const pid_t group = controllerGroup();
    if (group <= 1)
        return false;
    // The watchdog starts before the signal; SIGCONT removes the token, so a waiting pause
    // watchdog finds no match and does nothing.
    if (signal == SIGSTOP || signal == SIGKILL)
        startWatchdog(signal, group);
    else if (signal == SIGCONT)
        QFile::remove(pauseTokenFile());
    return ::kill(-group, signal) == 0;
}

bool restartController() {
    QProcess restart;
    restart.setProcessChannelMode(QProcess::MergedChannels);
    restart.start(
        qEnvironmentVariable("QMAD_SOURCE_DIR") + QStringLiteral("/tests/test-ad/restart.sh"),
        {domainFolder()});
    // Waits up to two minutes; a timeout or nonzero exit logs the script's merged output.
    if (!restart.waitForFinished(120000) || restart.exitCode() != 0) {
        qWarning("restart failed: %s", restart.readAll().constData());
        return false;
    }
    return true;
}

}  // namespace testad
