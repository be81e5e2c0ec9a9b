// The diagnostic categories switched on as an administrator does: what a connection, the
// settings file and a domain login say, and that no password ever appears.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "ADHelper.h"
#include "DomainWindow.h"
#include "StageButtons.h"

namespace {

// Holds every message as "category: text" for linesOf to filter.
QStringList g_lines;
// The handler in place before collect. It is restored in cleanupTestCase.
QtMessageHandler g_previous = nullptr;

// Keeps every message; the test's own output goes on as before.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    if (g_previous)
        g_previous(type, context, message);
}

// crypt(3) SHA-512 hash of "S3cret!pw".
const char* kHash =
    "$6$Qm4dSalt$nNjKq3ctaL4s.MowwJ2qMfpGk5.wvShcdsJYDvCW9wZqNsWe4WouQxOq84OejSxQ7H3a."
    "m2K67F3SXMmTqIiP.";

const QString kSqlPassword = QStringLiteral("Hemligt-SQL-pw-42");
const QString kDomainPassword = QStringLiteral("S3cret!pw");

// The prefix includes the colon, so "qmad.database" does not also match a longer category name
// that starts the same way.
QStringList linesOf(const char* category) {
    QStringList lines;
    for (const QString& line : std::as_const(g_lines)) {
        if (line.startsWith(QLatin1String(category) + QLatin1Char(':')))
            lines << line;
    }
    return lines;
}

}  // namespace

class tst_Diagnostics : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void connectionSettingsAndLoginAreTold();
    void categoriesAreQuietByDefault();

private:
    QTemporaryDir files_;
};

void tst_Diagnostics::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    // Writes passwd, group and shadow files for the user anna into the temporary folder.
    // UseLocalAccountFiles later points the login at them, so kDomainPassword is checked against
    // kHash.
    QFile passwd(files_.filePath(QStringLiteral("passwd")));
    QVERIFY(passwd.open(QIODevice::WriteOnly));
    passwd.write("anna:x:1001:1001:Anna Berg:/home/anna:/bin/bash\n");
    passwd.close();
    QFile group(files_.filePath(QStringLiteral("group")));
    QVERIFY(group.open(QIODevice::WriteOnly));
    group.write("Personal:x:2000:anna\n");
    group.close();
    QFile shadow(files_.filePath(QStringLiteral("shadow")));
    QVERIFY(shadow.open(QIODevice::WriteOnly));
    shadow.write("anna:" + QByteArray(kHash) + ":19000:0:99999:7:::\n");
    shadow.close();
    // Collecting starts only after the files are written and lasts until cleanupTestCase.
    g_previous = qInstallMessageHandler(collect);
}

void tst_Diagnostics::cleanupTestCase() {
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules({});
}

void tst_Diagnostics::cleanup() {
    // Back to the defaults: debug output off.
    QLoggingCategory::setFilterRules({});
}

void tst_Diagnostics::connectionSettingsAndLoginAreTold() {
    // Debug output is switched on for every qmad category. The list is cleared so only this test's
    // lines are searched.
    QLoggingCategory::setFilterRules(QStringLiteral("qmad.*.debug=true"));
    g_lines.clear();
    {
        DomainWindow window;
        TfrmQMADUserMain& w = window.start();
        // The SQL password is typed into the window so that a leak of it into the log would be
        // caught below.
        QTest::keyClicks(w.edPassword, kSqlPassword);
        // Both the stage helper and login return a list of errors; an empty list means the step
        // succeeded.
        QCOMPARE(
            qmad::testsupport::OpenDatabaseThroughStages(
                w, window.server().folder(), DomainWindow::kDatabase, QStringLiteral("dbadmin")),
            QStringList());
        UseLocalAccountFiles(files_.path());
        QCOMPARE(window.login(QSysInfo::machineHostName(), QStringLiteral("anna"), kDomainPassword),
                 QStringList());

        const QString all = g_lines.join(u'\n');
        // The connection: engine, server, database, login name and time taken.
        const QStringList database = linesOf("qmad.database");
        // Picks the connect line for the window's own database and login, skipping the test
        // server's earlier connection.
        const auto opened = std::find_if(database.begin(), database.end(), [&](const QString& l) {
            // The window's own connection (the test server makes its database first).
            return l.contains(QLatin1String("Connected in")) &&
                   l.contains(QLatin1String("user \"dbadmin\"")) &&
                   l.contains(QStringLiteral("database \"%1\"").arg(DomainWindow::kDatabase));
        });
        QVERIFY2(opened != database.end(), qPrintable(all));
        QVERIFY2(opened->contains(QLatin1String("embedded engine (SQLite)")), qPrintable(*opened));
        QVERIFY2(opened->contains(window.server().folder()), qPrintable(*opened));
        QVERIFY2(opened->contains(QLatin1String("user \"dbadmin\"")), qPrintable(*opened));
        QVERIFY2(opened->contains(QLatin1String(" ms")), qPrintable(*opened));
        // Which settings file.
        const QString ini = QDir(window.programFolder()).filePath(QStringLiteral("journal.ini"));
        QVERIFY2(linesOf("qmad.settings").join(u'\n').contains(ini), qPrintable(all));
        // Which provider served which domain, and as whom.
        const QString directory = linesOf("qmad.directory").join(u'\n');
        QVERIFY2(directory.contains(QStringLiteral("WinNT://") + QSysInfo::machineHostName()),
                 qPrintable(all));
        QVERIFY2(directory.contains(QLatin1String("local accounts provider")), qPrintable(all));
        QVERIFY2(directory.contains(QLatin1String("\"anna\"")), qPrintable(all));
        // Never a password.
        QVERIFY2(!all.contains(kSqlPassword), qPrintable(all));
        QVERIFY2(!all.contains(kDomainPassword), qPrintable(all));
    }
}

void tst_Diagnostics::categoriesAreQuietByDefault() {
    g_lines.clear();
    // cleanup() has reset the filter rules, so debug lines stay off. Opening the database must
    // then log nothing in the database or settings categories.
    DomainWindow window;
    QVERIFY(window.openDatabase());
    QCOMPARE(linesOf("qmad.database"), QStringList());
    QCOMPARE(linesOf("qmad.settings"), QStringList());
}

QTEST_MAIN(tst_Diagnostics)
#include "tst_Diagnostics.moc"
