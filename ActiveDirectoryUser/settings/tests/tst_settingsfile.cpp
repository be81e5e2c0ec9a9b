// The settings file's reader and writer against real files: links, FIFOs, huge files, a
// full disk and a read-only folder (small private file systems when the test runs as root).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <cerrno>

#include "FileFaults.h"
#include "Profile.h"
#include "SettingsFile.h"

using namespace qmad::settings;

namespace {

// Two sections in CR LF lines, so a test can check a changed key and the keys it left alone; each
// failure test compares the file's bytes with these exactly.
const QByteArray kOld =
    "[DBUser]\r\nSQLServer=OLDSRV\r\nUsername=sa\r\n[Domain]\r\nLast=CLINIC\r\n";

using qmad::testsupport::contents;
using qmad::testsupport::entries;
using qmad::testsupport::fillFileSystem;
using qmad::testsupport::inPrivateTmpfs;
using qmad::testsupport::put;

// Peak resident set size of this process, which Linux reports in kilobytes; a peak only grows, so
// the difference of two readings bounds what a call added.
long maxResidentKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QStringList notices_;
    QString ini() const { return dir_.filePath(QStringLiteral("journal.ini")); }
    QString outside() const { return dir_.filePath(QStringLiteral("outside/passwd")); }

private slots:
    // Runs before each test. removeRecursively deletes the temporary folder itself, and mkpath of
    // "outside" recreates it, so each test starts with only that folder. The once-per-run notice
    // is reset and the notifier collects into notices_, so each test can expect its own single
    // notice.
    void init() {
        QVERIFY(dir_.isValid());
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("outside"))));
        notices_.clear();
        resetWriteFailureNoticeForTesting();
        setWriteFailureNotifier([this](const QString& message) { notices_ << message; });
        setWriteErrorForTesting(0);
    }
    // Clears the injected error even when a test stopped early at a failed check, so it cannot
    // leak into the next test.
    void cleanup() { setWriteErrorForTesting(0); }

    // The link's target holds a DBUser section, so a reader that followed the link would return
    // FROMLINK instead of "none". Two failed writes to different keys still give one notice.
    void linkToAnotherFileIsNeitherReadNorWritten() {
        QVERIFY(put(outside(), "root:x:0:0\n[DBUser]\nSQLServer=FROMLINK\n"));
        QVERIFY(QFile::link(outside(), ini()));
        QCOMPARE(readProfileString(ini(), "DBUser", "SQLServer", "none"), QString("none"));
        QVERIFY(!writeProfileString(ini(), "DBUser", "SQLServer", "NEW"));
        QVERIFY(!writeProfileString(ini(), "Domain", "Last", "X"));
        QCOMPARE(contents(outside()), QByteArray("root:x:0:0\n[DBUser]\nSQLServer=FROMLINK\n"));
        QVERIFY(QFileInfo(ini()).isSymLink());
        // Told once per run, naming the file, not once per key.
        QCOMPARE(notices_.size(), 1);
        QVERIFY2(notices_[0].contains(ini()), qPrintable(notices_[0]));
        QVERIFY(notices_[0].contains("symbolic link"));
    }

    // A writer that opened through the link and created the file would make outside/passwd; the
    // link must still point at that missing target afterwards.
    void danglingLinkCreatesNothing() {
        QVERIFY(QFile::link(outside(), ini()));
        QVERIFY(!writeProfileString(ini(), "DBUser", "SQLServer", "NEW"));
        QVERIFY(!QFileInfo::exists(outside()));
        QCOMPARE(QFileInfo(ini()).symLinkTarget(), outside());
        QCOMPARE(readProfileString(ini(), "DBUser", "SQLServer", "none"), QString("none"));
    }

    // Opening a FIFO for reading waits for a writer, so the 5 second bound catches a reader that
    // opened it. lstat then shows the FIFO still stands and was not replaced by a regular file.
    void fifoNeitherBlocksNorIsWritten() {
        QVERIFY(::mkfifo(QFile::encodeName(ini()).constData(), 0600) == 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(readProfileString(ini(), "DBUser", "SQLServer", "none"), QString("none"));
        QVERIFY(readProfileSection(ini(), "Directory").isEmpty());
        QVERIFY(!writeProfileString(ini(), "DBUser", "SQLServer", "NEW"));
        QVERIFY2(timer.elapsed() < 5000, "a FIFO blocked the reader");
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(ini()).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        QCOMPARE(notices_.size(), 1);
    }

    // resize leaves a 400 MiB hole after the first line. The key sits in the first bytes, yet it
    // must not be found, since the file is over kMaxFileBytes. Growth under 64 MiB shows it was
    // not read whole, and the unchanged size shows the write was refused.
    void hugeFileIsNotReadWhole() {
        {
            QFile f(ini());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[DBUser]\r\nSQLServer=HUGE\r\n");
            QVERIFY(f.resize(qint64(400) << 20));  // sparse: costs no disk
        }
        const long before = maxResidentKb();
        QCOMPARE(readProfileString(ini(), "DBUser", "SQLServer", "none"), QString("none"));
        QVERIFY(!writeProfileString(ini(), "DBUser", "Username", "sa"));
        const long grownKb = maxResidentKb() - before;
        QVERIFY2(grownKb < 64 * 1024, qPrintable(QString::number(grownKb)));
        QCOMPARE(QFileInfo(ini()).size(), qint64(400) << 20);
    }

    // The text is padded with newlines to exactly kMaxFileBytes and is read; one more byte makes
    // it kMaxFileBytes + 1, which the reader can see because it reads one byte past the limit, and
    // the default comes back.
    void fileAtTheLimitIsRead() {
        QByteArray bytes = "[DBUser]\nSQLServer=EDGE\n";
        bytes += QByteArray(kMaxFileBytes - bytes.size(), '\n');
        QVERIFY(put(ini(), bytes));
        QCOMPARE(readProfileString(ini(), "DBUser", "SQLServer", {}), QString("EDGE"));
        QVERIFY(put(ini(), bytes + '\n'));
        QCOMPARE(readProfileString(ini(), "DBUser", "SQLServer", {}), QString());
    }

    // One row per errno the writer is made to report.
    void injectedWriteFailureKeepsTheOldFile_data() {
        QTest::addColumn<int>("error");
        QTest::newRow("disk full") << ENOSPC;
        QTest::newRow("input/output error") << EIO;
        QTest::newRow("quota") << EDQUOT;
    }
    // Both writes fail but give one notice, which carries the errno's strerror text. Only
    // journal.ini and outside remain, so no temporary file is left. Once the error is cleared, the
    // same write succeeds, so nothing stayed stuck.
    void injectedWriteFailureKeepsTheOldFile() {
        QFETCH(int, error);
        QVERIFY(put(ini(), kOld));
        setWriteErrorForTesting(error);
        QVERIFY(!writeProfileString(ini(), "DBUser", "SQLServer", "NEW"));
        QVERIFY(!writeProfileString(ini(), "DBUser", "Username", "other"));
        QCOMPARE(contents(ini()), kOld);
        QCOMPARE(entries(dir_.path()), QStringList({"journal.ini", "outside"}));
        QCOMPARE(notices_.size(), 1);
        QVERIFY(notices_[0].contains(QString::fromLocal8Bit(strerror(error))));
        setWriteErrorForTesting(0);
        QVERIFY(writeProfileString(ini(), "DBUser", "SQLServer", "NEW"));
        QCOMPARE(readProfileString(ini(), "DBUser", "SQLServer", {}), QString("NEW"));
    }

    // Runs in a child process on its own 64 KiB tmpfs, filled to zero free blocks. A 3000
    // character value makes the new file larger than the old one. Each nonzero return code names
    // the check that failed.
    void fullDiskKeepsTheOldFile() {
        const QString folder = dir_.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        const int result = inPrivateTmpfs(folder, "size=64k", [](const QString& f) {
            const QString path = f + QStringLiteral("/journal.ini");
            if (!put(path, kOld))
                return 1;
            if (!fillFileSystem(f))
                return 6;
            if (writeProfileString(path, "DBUser", "SQLServer", QString(3000, u'x')))
                return 2;  // reported success on a full disk
            if (contents(path) != kOld)
                return 3;  // the old file was lost
            if (entries(f) != QStringList({"filler", "journal.ini"}))
                return 4;  // a temporary file was left behind
            if (readProfileString(path, "DBUser", "SQLServer", {}) != QLatin1String("OLDSRV"))
                return 5;
            return 0;
        });
        // 77 means the child could not mount its tmpfs, usually for lack of root.
        if (result == 77)
            QSKIP("no private tmpfs here (needs root); the injected failure covers the writer");
        QCOMPARE(result, 0);
    }

    // The tmpfs is remounted read-only after kOld is written; a failed remount also returns 77 and
    // leads to the permission case below.
    void readOnlyFolderKeepsTheOldFile() {
        const QString folder = dir_.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(folder));
        const int result = inPrivateTmpfs(folder, "size=64k", [](const QString& f) {
            const QString path = f + QStringLiteral("/journal.ini");
            if (!put(path, kOld))
                return 1;
            if (::mount("tmpfs", QFile::encodeName(f).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                        nullptr) != 0)
                return 77;
            if (writeProfileString(path, "DBUser", "SQLServer", "NEW"))
                return 2;
            if (contents(path) != kOld)
                return 3;
            if (readProfileString(path, "Domain", "Last", {}) != QLatin1String("CLINIC"))
                return 4;
            return 0;
        });
        // The folder gets read and search permission only, so no new file can be created in it.
        // The write permission is restored before the checks, so QTemporaryDir can still delete
        // the folder if a check fails.
        if (result == 77) {
            // Without root: a folder without write permission.
            const QString path = folder + QStringLiteral("/journal.ini");
            QVERIFY(put(path, kOld));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            const bool written = writeProfileString(path, "DBUser", "SQLServer", "NEW");
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QVERIFY(!written);
            QCOMPARE(contents(path), kOld);
            QCOMPARE(notices_.size(), 1);
            return;
        }
        QCOMPARE(result, 0);
    }

    // The writer must not create the missing parent folders.
    void missingFolderIsNotCreated() {
        const QString path = dir_.filePath(QStringLiteral("no/such/journal.ini"));
        QVERIFY(!writeProfileString(path, "DBUser", "Username", "sa"));
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("no"))));
        QCOMPARE(notices_.size(), 1);
    }

    // ReadOwner | WriteOwner is mode 0600. The replacement is a new file, so this shows the mode
    // is carried over. A successful write gives no notice.
    void writeKeepsTheFileModeAndLeavesNoTemporaryFile() {
        QVERIFY(put(ini(), kOld));
        QVERIFY(QFile::setPermissions(ini(), QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(writeProfileString(ini(), "DBUser", "SQLServer", "NEW"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(ini()).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(entries(dir_.path()), QStringList({"journal.ini", "outside"}));
        QVERIFY(notices_.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
