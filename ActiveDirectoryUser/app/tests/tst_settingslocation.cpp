// Which journal.ini the program uses: beside a copy in a writable folder, in the user's
// configuration folder for an installed copy. Real folders and files throughout.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "IniFile.h"
#include "ProgramFolder.h"
#include "SettingsLocation.h"

// Each test points XDG_CONFIG_HOME at a folder inside work_, so the user's real configuration is
// never read or written.
class tst_SettingsLocation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void choice_data();
    void choice();
    void writableCopyKeepsItBeside();
    void installedCopyWritesToConfigFolder();
    void installedCopyReadsTheUsersFile();

private:
    // One temporary folder for the whole run: what one test writes stays for the tests after it.
    // The later checks that config/qmaduser is absent rely on the tests running in the order they
    // are declared.
    QTemporaryDir work_;
    // A null value means the variable was unset, which cleanup restores as unset rather than as
    // empty.
    QByteArray oldConfigHome_;
    QString configHome() const { return work_.filePath(QStringLiteral("config")); }
};

void tst_SettingsLocation::init() {
    QVERIFY(work_.isValid());
    oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
}

void tst_SettingsLocation::cleanup() {
    // An empty program folder is passed, so the next test does not start with the folder set here.
    SetProgramFolderForTesting({});
    if (oldConfigHome_.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
}

void tst_SettingsLocation::choice_data() {
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<bool>("installed");
    // Folders are given with a trailing slash because the expected path is the folder followed
    // directly by "journal.ini".
    const QString writable = work_.filePath(QStringLiteral("copy/"));
    QDir().mkpath(writable);
    QTest::newRow("copy in a writable folder") << writable << false;
    // These rows expect a folder under /usr to count as installed whether or not it exists, and
    // /usr itself as well.
    QTest::newRow("installed under /usr") << QStringLiteral("/usr/lib/qmaduser/") << true;
    QTest::newRow("folder under /usr that does not exist")
        << QStringLiteral("/usr/lib/no-such-qmaduser-folder/") << true;
    QTest::newRow("/usr itself") << QStringLiteral("/usr/") << true;
    // Only for a user whom the permission bits bind (root may write everywhere).
    if (geteuid() != 0) {
        const QString locked = work_.filePath(QStringLiteral("locked/"));
        QDir().mkpath(locked);
        // The owner may list and enter the folder but not write to it, which makes it count as
        // installed.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        QTest::newRow("folder the user cannot write to") << locked << true;
    }
}

void tst_SettingsLocation::choice() {
    QFETCH(QString, programFolder);
    QFETCH(bool, installed);
    // The configuration folder is passed in directly, so this choice does not depend on the
    // environment.
    const QString chosen = qmad::app::settingsFilePathFor(programFolder, configHome());
    QCOMPARE(chosen, installed ? configHome() + QStringLiteral("/qmaduser/journal.ini")
                               : programFolder + QStringLiteral("journal.ini"));
}

void tst_SettingsLocation::writableCopyKeepsItBeside() {
    const QString folder = work_.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(folder));
    SetProgramFolderForTesting(folder);
    WriteIniString(QStringLiteral("DBUser"), QStringLiteral("SQLServer"), QStringLiteral("SRV1"));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/journal.ini")));
    // A copy kept beside the program creates nothing in the configuration folder.
    QVERIFY(!QFileInfo::exists(configHome() + QStringLiteral("/qmaduser")));
    QCOMPARE(ReadIniString(QStringLiteral("DBUser"), QStringLiteral("SQLServer"), {}),
             QStringLiteral("SRV1"));
}

void tst_SettingsLocation::installedCopyWritesToConfigFolder() {
    SetProgramFolderForTesting(QStringLiteral("/usr/lib/qmaduser"));
    const QString expected = configHome() + QStringLiteral("/qmaduser/journal.ini");
    QCOMPARE(SettingsFilePath(), expected);
    QVERIFY(!QFileInfo::exists(expected));
    // Reading a file that is not there yet creates nothing.
    QCOMPARE(ReadIniString(QStringLiteral("Domain"), QStringLiteral("Last"), {}), QString());
    QVERIFY(!QFileInfo::exists(configHome() + QStringLiteral("/qmaduser")));

    WriteIniString(QStringLiteral("Domain"), QStringLiteral("Last"), QStringLiteral("CLINIC"));
    QVERIFY(QFileInfo::exists(expected));
    // The folder is the user's own.
    QCOMPARE(QFileInfo(configHome() + QStringLiteral("/qmaduser")).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                  QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QFile file(expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw bytes are read to show the value landed in this file and not in another.
    QVERIFY(file.readAll().contains("Last=CLINIC"));
    QCOMPARE(ReadIniString(QStringLiteral("Domain"), QStringLiteral("Last"), {}),
             QStringLiteral("CLINIC"));
}

void tst_SettingsLocation::installedCopyReadsTheUsersFile() {
    QVERIFY(QDir().mkpath(configHome() + QStringLiteral("/qmaduser")));
    QFile file(configHome() + QStringLiteral("/qmaduser/journal.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Plain LF line ends here, where the other tests write CRLF; reading works with both.
    file.write("[DBUser]\nUsername=admin\n");
    file.close();
    SetProgramFolderForTesting(QStringLiteral("/usr/lib/qmaduser"));
    QCOMPARE(ReadIniString(QStringLiteral("DBUser"), QStringLiteral("Username"), {}),
             QStringLiteral("admin"));
}

QTEST_GUILESS_MAIN(tst_SettingsLocation)
#include "tst_settingslocation.moc"
