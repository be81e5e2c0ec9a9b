// Reading and replacing whole files on real file systems: a link (live or dangling), a FIFO,
// a character device and a folder at the path, and a full disk (a small private tmpfs when
// the test runs as root).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "FileFaults.h"
#include "SafeFile.h"

using namespace qmad::files;
using qmad::testsupport::UnusualFile;

namespace {

// kOld is what each replace test starts from; kOutside is what a link's target holds, to show that
// it is never overwritten.
const QByteArray kOld = "old contents\n";
const QByteArray kOutside = "someone else's file\n";

using qmad::testsupport::contents;
using qmad::testsupport::entries;
using qmad::testsupport::fillFileSystem;
using qmad::testsupport::inPrivateTmpfs;
using qmad::testsupport::put;

}  // namespace

Q_DECLARE_METATYPE(UnusualFile)

class tst_SafeFile : public QObject {
    Q_OBJECT

private:
    // A single temporary folder for the whole test object: init empties it and recreates "out" and
    // "elsewhere" before each test function.
    QTemporaryDir dir_;
    QString target() const { return dir_.filePath(QStringLiteral("out/report.csv")); }
    QString outside() const { return dir_.filePath(QStringLiteral("elsewhere/passwd")); }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("out"))));
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("elsewhere"))));
        // Clears the write-failure hook, so a test that stopped early cannot make the next one
        // fail.
        setWriteErrorForTesting(0);
    }
    void cleanup() { setWriteErrorForTesting(0); }

    // Checks that the contents are replaced, that the 0600 bits survive where a new file would get
    // 0644, and that no temporary file remains in "out".
    void replacesARegularFileAndKeepsItsMode() {
        QVERIFY(put(target(), kOld));
        QVERIFY(::chmod(QFile::encodeName(target()).constData(), 0600) == 0);
        QString reason;
        QVERIFY2(replaceFile(target(), "new\n", &reason), qPrintable(reason));
        QCOMPARE(contents(target()), QByteArray("new\n"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(target()).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(entries(dir_.filePath("out")), QStringList{"report.csv"});
        // A missing file is created.
        QVERIFY(replaceFile(dir_.filePath("out/new.csv"), "x", &reason));
        QCOMPARE(contents(dir_.filePath("out/new.csv")), QByteArray("x"));
    }

    void nothingButARegularFileIsReplaced_data() {
        QTest::addColumn<UnusualFile>("kind");
        for (UnusualFile kind : {UnusualFile::LinkToFile, UnusualFile::DanglingLink,
                                 UnusualFile::Fifo, UnusualFile::CharDevice, UnusualFile::Folder})
            QTest::newRow(qmad::testsupport::unusualFileName(kind)) << kind;
    }
    void nothingButARegularFileIsReplaced() {
        QFETCH(UnusualFile, kind);
        const QString reason = qmad::testsupport::unusualFileRefusal(kind);
        if (!qmad::testsupport::makeUnusualFile(kind, target(), outside(), kOutside))
            QSKIP("this system cannot make such a file here");
        // Records the file's type at the path, so the test can show that the refused replace did
        // not swap it for a regular file.
        const mode_t before = qmad::testsupport::fileTypeAt(target());
        QCOMPARE(replaceRefusal(target()), reason);
        QString why;
        QVERIFY(!replaceFile(target(), "new\n", &why));
        QCOMPARE(why, reason);
        QCOMPARE(qmad::testsupport::fileTypeAt(target()), before);
        // "out" must list only report.csv: the unusual file keeps that name and no temporary file
        // is left beside it.
        QCOMPARE(entries(dir_.filePath("out")), QStringList{"report.csv"});
        // Where a link points stays as it was: untouched, or still missing.
        QCOMPARE(contents(outside()), kind == UnusualFile::LinkToFile ? kOutside : QByteArray());
        QCOMPARE(QFileInfo::exists(outside()), kind == UnusualFile::LinkToFile);
    }

    // Runs in a 64k tmpfs that is filled first, so writing 20000 bytes must fail with ENOSPC. The
    // lambda returns a different number for each broken expectation, so a failure shows which
    // check it was.
    void fullDiskKeepsTheOldFile() {
        const QString folder = dir_.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        const int result = inPrivateTmpfs(folder, "size=64k", [](const QString& f) {
            const QString path = f + QStringLiteral("/report.pdf");
            if (!put(path, kOld))
                return 1;
            if (!fillFileSystem(f))
                return 6;
            QString reason;
            if (replaceFile(path, QByteArray(20000, 'n'), &reason))
                return 2;  // success claimed on a full disk
            if (contents(path) != kOld)
                return 3;  // the old file was lost
            if (entries(f) != QStringList({"filler", "report.pdf"}))
                return 4;  // a half-written file was left behind
            if (reason != QString::fromLocal8Bit(strerror(ENOSPC)))
                return 5;
            return 0;
        });
        // A result of 77 means the helper could not mount a private tmpfs, and the test is skipped
        // rather than failed.
        if (result == 77)
            QSKIP("no private tmpfs here (needs root)");
        QCOMPARE(result, 0);
    }

    void writeErrorKeepsTheOldFile() {
        QVERIFY(put(target(), kOld));
        // EIO makes writeAll fail on its first pass, which takes the same cleanup path as a full
        // disk without mounting anything.
        setWriteErrorForTesting(EIO);
        QString reason;
        QVERIFY(!replaceFile(target(), "new\n", &reason));
        QCOMPARE(reason, QString::fromLocal8Bit(strerror(EIO)));
        QCOMPARE(contents(target()), kOld);
        QCOMPARE(entries(dir_.filePath("out")), QStringList{"report.csv"});
    }

    // Links and FileRead::Status are stored as ints in the data table and cast back in the test.
    void readTakesRegularFilesOnly_data() {
        QTest::addColumn<QString>("setup");  // what is at the path
        QTest::addColumn<int>("links");      // Links
        QTest::addColumn<int>("status");     // FileRead::Status
        QTest::addColumn<QString>("reason");
        QTest::newRow("file") << "file" << int(Links::Refuse) << int(FileRead::Ok) << "";
        QTest::newRow("missing") << "missing" << int(Links::Refuse) << int(FileRead::Missing) << "";
        QTest::newRow("link refused") << "link" << int(Links::Refuse) << int(FileRead::Refused)
                                      << "not a plain file (a symbolic link)";
        QTest::newRow("link followed") << "link" << int(Links::Follow) << int(FileRead::Ok) << "";
        QTest::newRow("link to a device followed")
            << "device link" << int(Links::Follow) << int(FileRead::Refused)
            << "not a plain file (a device)";
        // /dev/zero is a character device; even with links followed, fstat finds it is not a
        // regular file.
        QTest::newRow("device") << "/dev/zero" << int(Links::Follow) << int(FileRead::Refused)
                                << "not a plain file (a device)";
        // A FIFO with no writer: O_NONBLOCK lets the read-only open return at once, and the type
        // check then refuses it.
        QTest::newRow("FIFO without a writer")
            << "fifo" << int(Links::Follow) << int(FileRead::Refused)
            << "not a plain file (a FIFO)";
        QTest::newRow("over the limit")
            << "big" << int(Links::Refuse) << int(FileRead::Refused) << "larger than 16 bytes";
    }
    void readTakesRegularFilesOnly() {
        QFETCH(QString, setup);
        QFETCH(int, links);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QString path = dir_.filePath(QStringLiteral("out/input"));
        const QString file = dir_.filePath(QStringLiteral("elsewhere/input"));
        // The 16 bytes match the limit of 16 used below, so the "file" and "link followed" rows
        // read it whole, while "big" writes 17 bytes to go one over.
        QVERIFY(put(file, "0123456789abcdef"));  // exactly the limit
        if (setup == "file")
            path = file;
        else if (setup == "link")
            QVERIFY(QFile::link(file, path));
        else if (setup == "device link")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (setup == "/dev/zero")
            path = setup;
        else if (setup == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (setup == "big")
            QVERIFY(put(path, "0123456789abcdefX"));
        // Every row reads with a limit of 16; reason must be empty and bytes empty unless the row
        // expects Ok.
        const FileRead read = readRegularFile(path, 16, Links(links));
        QCOMPARE(int(read.status), status);
        QCOMPARE(read.reason, reason);
        QCOMPARE(read.bytes,
                 status == FileRead::Ok ? QByteArray("0123456789abcdef") : QByteArray());
    }
};

QTEST_GUILESS_MAIN(tst_SafeFile)
#include "tst_SafeFile.moc"
