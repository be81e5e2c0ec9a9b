// Where the access review's output goes and what it may not do there, against the test
// domain and an embedded product database: qmad-review to a full device, to a reader that
// went away and with a CSV file that cannot be written; keys holding a tab or a line break;
// password and settings files that are not what they should be; and the exports (command
// line and window) to links, FIFOs, devices and a full disk.
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <functional>

#include "ADHelper.h"
#include "DomainWindow.h"
#include "FileFaults.h"
#include "ModalAnswerer.h"
#include "ReviewTable.h"
#include "TestDomain.h"
#include "Uaccessreview.h"

using qmad::review::TfrmAccessReview;
using qmad::testsupport::UnusualFile;

// Tests that the access review's output is refused or ends in an error, with files left as they
// were, when its destination cannot take it. The program runs as a qmad-review child process, and
// the window runs inside this test. initTestCase logs into the test domain, stores four access
// rows and writes a settings file. init then empties the out and elsewhere folders before each
// test. review() and openReview() are the two ways in, and most cases check the exit code, the
// exact error text, empty standard output and what the folders hold afterwards. UnusualFile is
// registered with the meta-type system so that it can be a data column.
Q_DECLARE_METATYPE(UnusualFile)

namespace {

// What the fixture's rows are keyed with: one real account, and keys a careless import or a
// hostile hand could have stored.
const char* const kTabKey = "CLINIC\\tab\there";
// A line break followed by text in the summary's own form: written raw, this row would end early
// and add a second, fake summary line.
const char* const kForgingKey = "CLINIC\\line\n# 0 rader, 0 problem";
// The whole key reads as a summary line, because it starts with "#".
const char* const kHashKey = "# 0 rader, 0 problem";

// kOld is content that a failed write must leave in place; kOutside is the content of the file a
// link points at, which must never change.
const QByteArray kOld = "the old export\n";
const QByteArray kOutside = "someone else's file\n";

using qmad::testsupport::contents;
using qmad::testsupport::entries;
using qmad::testsupport::put;

// The defaults (-1 and CrashExit) stay as they are when the child never starts, so every exit
// check on such a Run fails.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

}  // namespace

class tst_ReviewOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void helpAndVersionGoToStandardOutput_data();
    void helpAndVersionGoToStandardOutput();
    void lostOutputEndsWithAnError_data();
    void lostOutputEndsWithAnError();
    void keysCannotShiftColumnsOrForgeTheSummary();
    void passwordFileMustBeOneShortLine_data();
    void passwordFileMustBeOneShortLine();
    void namedSettingsFileMustBeUsable_data();
    void namedSettingsFileMustBeUsable();
    void csvIsNeverWrittenThroughAnUnusualFile_data();
    void csvIsNeverWrittenThroughAnUnusualFile();
    void windowExportIsNeverWrittenThroughAnUnusualFile_data();
    void windowExportIsNeverWrittenThroughAnUnusualFile();
    void windowExportToAFullDiskKeepsTheOldFile_data();
    void windowExportToAFullDiskKeepsTheOldFile();
    void saveDialogHandsOverTheLinkNotItsTarget();

private:
    // qmad-review on the fixture's database with these arguments after the usual ones; the
    // setup runs in the child just before the program starts.
    Run review(const QStringList& arguments, const std::function<void()>& setup = {},
               const QString& outputFile = {});
    // Opens the review window over the logged-in main window's connection, server, database and
    // domain.
    std::unique_ptr<TfrmAccessReview> openReview();
    QString folder() const { return files_.filePath(QStringLiteral("out")); }
    QString target() const { return files_.filePath(QStringLiteral("out/export")); }
    // Outside lives in its own folder, so entries(folder()) lists only what was made in out.
    QString outside() const { return files_.filePath(QStringLiteral("elsewhere/passwd")); }

    TestDomain domain_;
    std::unique_ptr<DomainWindow> window_;
    QTemporaryDir files_;
    // Path of review.ini holding the domain's directory section; review() always passes it, and a
    // later --settings overrides it.
    QString settings_;
};

void tst_ReviewOutput::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    QVERIFY2(domain_.isValid(), qPrintable(domain_.error()));
    QVERIFY(domain_.kinit(QStringLiteral("alice"), domain_.fact("AD_ALICE_PASSWORD")));
    window_ = std::make_unique<DomainWindow>(domain_.directorySection());
    QVERIFY(window_->openDatabase());
    for (const char* key : {"CLINIC\\alice", kTabKey, kForgingKey, kHashKey}) {
        QString literal = QString::fromUtf8(key);
        // Tab and line break are spliced in as char(9) and char(10) concatenations inside the
        // quoted literal, so the SQL text itself holds no control characters.
        literal.replace(u'\t', QStringLiteral("' || char(9) || '"));
        literal.replace(u'\n', QStringLiteral("' || char(10) || '"));
        window_->server().exec(
            DomainWindow::kDatabase,
            QStringLiteral("INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
                           "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('%1', 'Ordinary', 'T', 'F')")
                .arg(literal));
    }
    // An empty list means the login reported no problems; the review window and the qmad-review
    // runs both read these rows.
    QCOMPARE(window_->login(domain_.netbiosName()), QStringList());
    settings_ = files_.filePath(QStringLiteral("review.ini"));
    QVERIFY(put(settings_, domain_.directorySection().toUtf8()));
}

void tst_ReviewOutput::init() {
    // Both folders are removed and made again, so each test starts with nothing in them.
    QDir(folder()).removeRecursively();
    QDir(files_.filePath(QStringLiteral("elsewhere"))).removeRecursively();
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(QDir().mkpath(files_.filePath(QStringLiteral("elsewhere"))));
}

Run tst_ReviewOutput::review(const QStringList& arguments, const std::function<void()>& setup,
                             const QString& outputFile) {
    // Connection options come first, so a test's own options, such as --settings, replace them.
    QStringList all{"--server", window_->server().folder(), "--database", DomainWindow::kDatabase,
                    "--domain", domain_.netbiosName(),      "--settings", settings_};
    all << arguments;  // a later option wins
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    // The modifier runs in the child between fork and exec, so the setup's descriptor and limit
    // changes reach only qmad-review, never this test.
    process.setChildProcessModifier([setup] {
        // As a shell starts it: a reader that goes away would end it by the signal.
        std::signal(SIGPIPE, SIG_DFL);
        if (setup)
            setup();
    });
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qmad-review"), all);
    Run run;
    // A child that never started returns the default Run.
    if (!process.waitForStarted())
        return run;
    // Standard input gets end-of-file at once, so the program can never wait there for a password.
    process.closeWriteChannel();
    // After two minutes the child is killed and reaped, and err says so, so a hang fails with a
    // readable message.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not end");
        return run;
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

std::unique_ptr<TfrmAccessReview> tst_ReviewOutput::openReview() {
    TfrmQMADUserMain& w = window_->w();
    qmad::review::ReviewContext context;
    context.connection = w.DBGetUserADO;
    context.server = w.CurrentServer;
    context.database = w.CurrentDatabase;
    context.domain = domain_.netbiosName();
    // FormShow is called directly after show so that the window holds its lines before a button is
    // clicked.
    auto review = std::make_unique<TfrmAccessReview>(context, &w);
    review->show();
    review->FormShow();
    return review;
}

void tst_ReviewOutput::helpAndVersionGoToStandardOutput_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("shown");
    QTest::newRow("help") << "--help"
                          << "--password-file <file>";
    // The literal and QMAD_VERSION join at compile time; the version must appear with its trailing
    // newline.
    QTest::newRow("version") << "--version"
                             << "qmad-review " QMAD_VERSION "\n";
}

void tst_ReviewOutput::helpAndVersionGoToStandardOutput() {
    QFETCH(QString, option);
    QFETCH(QString, shown);
    const Run run = review({option});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(shown), qPrintable(run.out));
    QCOMPARE(run.err, QString());
}

// A scheduler acts on the status: output that did not arrive whole is an error, and the
// summary, the report's last word, is never written after something before it was lost.
void tst_ReviewOutput::lostOutputEndsWithAnError_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    // Standard output goes to /dev/full, where every write fails with ENOSPC.
    QTest::newRow("full device") << "full device"
                                 << "cannot write the report: " +
                                        QString::fromLocal8Bit(strerror(ENOSPC));
    QTest::newRow("reader went away")
        << "closed pipe"
        << "cannot write the report: " + QString::fromLocal8Bit(strerror(EPIPE));
    // Only the path is required here, since the text about a missing folder may vary.
    QTest::newRow("CSV folder missing") << "CSV folder missing"
                                        << "missing/report.csv";
    QTest::newRow("CSV on a full disk")
        << "CSV on a full disk" << QString::fromLocal8Bit(strerror(EFBIG));
}

void tst_ReviewOutput::lostOutputEndsWithAnError() {
    QFETCH(QString, how);
    QFETCH(QString, error);
    QStringList arguments;
    std::function<void()> setup;
    QString outputFile;
    int pipeEnds[2] = {-1, -1};
    // Only the missing-folder row points --csv into a subfolder that does not exist.
    const QString csv =
        folder() + (how == "CSV folder missing" ? "/missing/report.csv" : "/report.csv");
    // The old report is written in every row, so the last checks show the program neither changed
    // it nor left anything beside it.
    QVERIFY(put(folder() + "/report.csv", kOld));
    if (how == "full device") {
        outputFile = QStringLiteral("/dev/full");
    } else if (how == "closed pipe") {
        // O_CLOEXEC keeps the pipe from leaking into the child; the copy that dup2 puts on
        // standard output does not carry the flag, so that copy survives exec.
        QVERIFY(::pipe2(pipeEnds, O_CLOEXEC) == 0);
        ::close(pipeEnds[0]);  // the reader is gone before the first line
        const int writeEnd = pipeEnds[1];
        setup = [writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); };
    } else {
        arguments << "--csv" << csv;
        if (how == "CSV on a full disk") {
            setup = [] {
                // Without this, a write past the limit would end the process by SIGXFSZ; ignoring
                // the signal turns it into an EFBIG error.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                // Only the soft limit drops to 256 bytes; the hard limit is left as read.
                limit.rlim_cur = 256;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            };
        }
    }
    const Run run = review(arguments, setup, outputFile);
    // The parent's write end is closed only after the child is done; in the other rows it stays
    // -1.
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // Exit code 2 in every row, and err is shown when it differs.
    QVERIFY2(run.exitCode == 2, qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QStringLiteral("qmad-review: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // No summary reached whoever reads on, and the old CSV file is as it was.
    QVERIFY2(!run.out.contains(QStringLiteral("# ")), qPrintable(run.out));
    QCOMPARE(contents(folder() + "/report.csv"), kOld);
    // report.csv is the only entry, so no temporary or partial file stayed behind.
    QCOMPARE(entries(folder()), QStringList{"report.csv"});
}

void tst_ReviewOutput::keysCannotShiftColumnsOrForgeTheSummary() {
    const Run run = review({});
    // A full run over this fixture ends with 1, the same code the linked-password-file row
    // expects.
    QVERIFY2(run.exitCode == 1, qPrintable(run.err));
    QVERIFY(run.out.endsWith(u'\n'));
    const QStringList lines = run.out.chopped(1).split(u'\n');
    // Six lines: a header, the four stored rows and the summary; a raw line break in a key would
    // make seven.
    QCOMPARE(lines.size(), 1 + 4 + 1);  // header, rows, summary
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // Each line but the summary has exactly ColumnCount tab-separated fields; a raw tab in a
        // key would add one.
        QCOMPARE(lines[i].split(u'\t').size(), int(qmad::review::ColumnCount));
        QVERIFY2(!lines[i].startsWith(u'#'), qPrintable(lines[i]));
    }
    QVERIFY2(lines.last().startsWith(QStringLiteral("# 4 rader, ")), qPrintable(lines.last()));
    QStringList keys;
    // The key is the first field of each row line.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        keys << lines[i].section(u'\t', 0, 0);
    // Sorting makes the comparison independent of the order the rows come out in.
    keys.sort();
    // The control characters as their visible symbols; a leading "#" as the wide one.
    QCOMPARE(keys, (QStringList{QStringLiteral("CLINIC\\alice"),
                                QStringLiteral("CLINIC\\line␊# 0 rader, 0 problem"),
                                QStringLiteral("CLINIC\\tab␉here"),
                                QStringLiteral("＃ 0 rader, 0 problem")}));
}

void tst_ReviewOutput::passwordFileMustBeOneShortLine_data() {
    QTest::addColumn<QString>("file");  // what --password-file names
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    // /dev/zero would never end a read; it has to be refused by its file type.
    QTest::newRow("device that never ends") << "/dev/zero" << 2 << "not a plain file (a device)";
    QTest::newRow("FIFO") << "fifo" << 2 << "not a plain file (a FIFO)";
    // 8192 bytes and a newline, twice the 4096-byte limit the message names.
    QTest::newRow("too long") << "long" << 2 << "larger than 4096 bytes";
    QTest::newRow("mistyped") << "missing" << 2 << QString::fromLocal8Bit(strerror(ENOENT));
    // A link to a plain file is accepted as a password file: exit 1 as in a normal run, with no
    // error text checked.
    QTest::newRow("link to a password file") << "link" << 1 << "";
}

void tst_ReviewOutput::passwordFileMustBeOneShortLine() {
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // Fixture names are made inside out; a name starting with "/" is used as it stands.
    QString path = folder() + "/" + file;
    if (file == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else if (file == "long")
        QVERIFY(put(path, QByteArray(8192, 'p') + '\n'));
    else if (file == "link")
        QVERIFY(put(outside(), "pw\n") && QFile::link(outside(), path));
    else if (file.startsWith(u'/'))
        path = file;
    // An SQL user is given so that the program reads the password file.
    const Run run = review({"--sql-user", "sa", "--password-file", path});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    if (exitCode == 2) {
        QVERIFY2(
            run.err.startsWith("qmad-review: cannot read the password file " + path + ": " + error),
            qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }
}

// A settings file named on the command line that cannot be used would silently drop its
// [DBUser] CAFile, and with it the check of the SQL Server's certificate.
void tst_ReviewOutput::namedSettingsFileMustBeUsable_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("mistyped") << "jounral.ini"
                              << "no such file";
    // Refused even though it points at the usable settings file.
    QTest::newRow("link") << "link.ini"
                          << "not a plain file (a symbolic link)";
    QTest::newRow("FIFO") << "fifo.ini"
                          << "not a plain file (a FIFO)";
    QTest::newRow("oversized") << "huge.ini"
                               << "larger than 1048576 bytes";
}

void tst_ReviewOutput::namedSettingsFileMustBeUsable() {
    QFETCH(QString, file);
    QFETCH(QString, error);
    const QString path = folder() + "/" + file;
    if (file == "link.ini")
        QVERIFY(QFile::link(settings_, path));
    else if (file == "fifo.ini")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else if (file == "huge.ini")
        QVERIFY(put(path, domain_.directorySection().toUtf8() + QByteArray(2 << 20, '\n')));
    const Run run = review({"--settings", path});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 2);
    // The whole of standard error must be this one line.
    QCOMPARE(run.err, "qmad-review: cannot use the settings file " + path + ": " + error + "\n");
    QCOMPARE(run.out, QString());
}

void tst_ReviewOutput::csvIsNeverWrittenThroughAnUnusualFile_data() {
    QTest::addColumn<UnusualFile>("kind");
    for (UnusualFile kind : {UnusualFile::LinkToFile, UnusualFile::DanglingLink, UnusualFile::Fifo,
                             UnusualFile::CharDevice})
        QTest::newRow(qmad::testsupport::unusualFileName(kind)) << kind;
}

void tst_ReviewOutput::csvIsNeverWrittenThroughAnUnusualFile() {
    QFETCH(UnusualFile, kind);
    // A kind this system cannot create is skipped, not failed.
    if (!qmad::testsupport::makeUnusualFile(kind, target(), outside(), kOutside))
        QSKIP("this system cannot make such a file here");
    // The file type before the run, compared afterwards to show the file was not replaced.
    const mode_t before = qmad::testsupport::fileTypeAt(target());
    const Run run = review({"--csv", target()});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "qmad-review: cannot write " + target() + ": " +
                          qmad::testsupport::unusualFileRefusal(kind) + "\n");
    QCOMPARE(run.out, QString());
    QCOMPARE(qmad::testsupport::fileTypeAt(target()), before);
    QCOMPARE(entries(folder()), QStringList{"export"});
    // Only a link to a file has an outside file, and it must keep kOutside; for the other kinds it
    // must still not exist.
    QCOMPARE(contents(outside()), kind == UnusualFile::LinkToFile ? kOutside : QByteArray());
    QCOMPARE(QFileInfo::exists(outside()), kind == UnusualFile::LinkToFile);
}

void tst_ReviewOutput::windowExportIsNeverWrittenThroughAnUnusualFile_data() {
    QTest::addColumn<UnusualFile>("kind");
    QTest::addColumn<bool>("pdf");
    for (bool pdf : {false, true})
        for (UnusualFile kind : {UnusualFile::LinkToFile, UnusualFile::DanglingLink,
                                 UnusualFile::Fifo, UnusualFile::CharDevice})
            QTest::addRow("%s %s", pdf ? "PDF" : "CSV", qmad::testsupport::unusualFileName(kind))
                << kind << pdf;
}

void tst_ReviewOutput::windowExportIsNeverWrittenThroughAnUnusualFile() {
    QFETCH(UnusualFile, kind);
    QFETCH(bool, pdf);
    if (!qmad::testsupport::makeUnusualFile(kind, target(), outside(), kOutside))
        QSKIP("this system cannot make such a file here");
    const mode_t before = qmad::testsupport::fileTypeAt(target());
    auto window = openReview();
    const QString path = target();
    // Returns the path in place of a save dialog, so the export goes straight to the prepared
    // file.
    window->chooseSaveFile = [path](const QString&, const QString&) { return path; };
    qmad::testsupport::ModalAnswerer answer;
    // Exactly one OK, for the error message; any second dialog would show in seen().
    answer.pressOk();
    QTest::mouseClick(window->findChild<QPushButton*>(pdf ? "btnPdf" : "btnCsv"), Qt::LeftButton);
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen()[0].text,
             "Det gick inte att skriva filen!\n\n" + qmad::testsupport::unusualFileRefusal(kind));
    QCOMPARE(qmad::testsupport::fileTypeAt(target()), before);
    QCOMPARE(entries(folder()), QStringList{"export"});
    QCOMPARE(contents(outside()), kind == UnusualFile::LinkToFile ? kOutside : QByteArray());
    QCOMPARE(QFileInfo::exists(outside()), kind == UnusualFile::LinkToFile);
}

void tst_ReviewOutput::windowExportToAFullDiskKeepsTheOldFile_data() {
    QTest::addColumn<bool>("pdf");
    QTest::newRow("CSV") << false;
    QTest::newRow("PDF") << true;
}

void tst_ReviewOutput::windowExportToAFullDiskKeepsTheOldFile() {
    QFETCH(bool, pdf);
    QVERIFY(put(target(), kOld));
    auto window = openReview();
    const QString path = target();
    window->chooseSaveFile = [path](const QString&, const QString&) { return path; };
    qmad::testsupport::ModalAnswerer answer;
    answer.pressOk();
    {
        // Neither export of four lines fits into 256 bytes (the PDF alone is far larger).
        const qmad::testsupport::FileSizeLimit limit(256);
        QTest::mouseClick(window->findChild<QPushButton*>(pdf ? "btnPdf" : "btnCsv"),
                          Qt::LeftButton);
    }
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen()[0].text,
             "Det gick inte att skriva filen!\n\n" + QString::fromLocal8Bit(strerror(EFBIG)));
    // The old export must be there unchanged, with no file beside it.
    QCOMPARE(contents(target()), kOld);
    QCOMPARE(entries(folder()), QStringList{"export"});
}

// The save dialog's own answer for a link is the link, not where it points: the writer
// then refuses it after the dialog's "replace?".
void tst_ReviewOutput::saveDialogHandsOverTheLinkNotItsTarget() {
    QVERIFY(
        qmad::testsupport::makeUnusualFile(UnusualFile::LinkToFile, target(), outside(), kOutside));
    auto window = openReview();
    const QString path = target();
    qmad::testsupport::ModalAnswerer answer;
    answer.act([path](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        // A failed QVERIFY here returns from the lambda only.
        QVERIFY(files);
        files->selectFile(path);
        // Later, from the dialog's own loop: its "replace?" box must be answered too.
        QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
    });
    // The answers are used in order: the file dialog, the replace question and then the error's
    // OK, three dialogs in all.
    answer.pressStandard(QMessageBox::Yes);  // "... already exists. Do you want to replace it?"
    answer.pressOk();
    QTest::mouseClick(window->btnCsv, Qt::LeftButton);
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 3);
    QCOMPARE(answer.seen()[2].text, QStringLiteral("Det gick inte att skriva filen!\n\n"
                                                   "not a plain file (a symbolic link)"));
    QCOMPARE(contents(outside()), kOutside);
    // The link is still a link, so nothing replaced it or wrote through it.
    QVERIFY(QFileInfo(target()).isSymLink());
}

QTEST_MAIN(tst_ReviewOutput)
#include "tst_ReviewOutput.moc"
