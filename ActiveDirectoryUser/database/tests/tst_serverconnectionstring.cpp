// The SQL login's connection string: pieces and order as typed, and no typed value can
// add or change another setting.
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include "ConnectionString.h"
#include "DirectoryOptions.h"
#include "ProgramFolder.h"
#include "ServerConnectionString.h"
#include "ServerSecurity.h"

using qmad::database::serverConnectionString;
using qmad::db::AdoConnectionString;

namespace {

// Counts how often the settings file is loaded, by the settings log's one line per load
// (read, missing or refused).
class SettingsLoads {
public:
    // Starts each scope from zero, because count_ is shared by every instance. It then turns on
    // the debug messages of the qmad.settings category and routes all messages to handle, keeping
    // the earlier handler so it can be put back.
    SettingsLoads() {
        count_ = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("qmad.settings.debug=true"));
        previous_ = qInstallMessageHandler(&SettingsLoads::handle);
    }
    // Puts the earlier message handler back and drops the filter rule, so later tests see the
    // usual logging again.
    ~SettingsLoads() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    int count() const { return count_; }

private:
    // Counts a message only if it comes from qmad.settings, begins with "settings file" and
    // reports a read, a missing file or a refusal, so other settings messages do not add to the
    // count. No message is passed on to the earlier handler.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (qstrcmp(context.category, "qmad.settings") == 0 &&
            text.startsWith(QLatin1String("settings file")) &&
            (text.contains(QLatin1String(" read,")) ||
             text.contains(QLatin1String("does not exist")) ||
             text.contains(QLatin1String("refused"))))
            ++count_;
    }
    // Static because a Qt message handler is a plain function with no object to hold the count.
    static inline int count_ = 0;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace

// Each test slot below gets its rows from the _data slot of the same name, and reads them with
// QFETCH.
class ServerConnectionStringTest : public QObject {
    Q_OBJECT
private slots:
    void plainValuesExactlyAsTyped_data();
    void plainValuesExactlyAsTyped();
    void unsafeValuesReadBackAndAddNoSetting_data();
    void unsafeValuesReadBackAndAddNoSetting();
    void securityFromSettings_data();
    void securityFromSettings();
    void relativeCaFilesOfBothSectionsFollowOneRule_data();
    void relativeCaFilesOfBothSectionsFollowOneRule();
};

// The arguments go in as password, user, database, server, but the expected text always puts them
// in a fixed order: Provider, Password, Persist Security Info, User ID, Initial Catalog, Data
// Source.
void ServerConnectionStringTest::plainValuesExactlyAsTyped_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");

    // An empty database still writes the key, as "Initial Catalog=" with nothing after it.
    QTest::newRow("server only") << "secret"
                                 << "sa"
                                 << ""
                                 << "SQLSRV01"
                                 << "Provider=SQLOLEDB.1;Password=secret;Persist Security "
                                    "Info=True;User ID=sa;Initial Catalog=;Data Source=SQLSRV01";
    QTest::newRow("empty password")
        << ""
        << "sa"
        << ""
        << "SQLSRV01"
        << "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;Initial "
           "Catalog=;Data Source=SQLSRV01";
    QTest::newRow("empty user") << "pw"
                                << ""
                                << ""
                                << "SQLSRV01"
                                << "Provider=SQLOLEDB.1;Password=pw;Persist Security "
                                   "Info=True;User ID=;Initial Catalog=;Data Source=SQLSRV01";
    // The backslash and comma of an instance name and port stay in the Data Source value
    // unchanged.
    QTest::newRow("with database")
        << "pw"
        << "admin"
        << "Journal_Prod"
        << "srv\\INST,1433"
        << "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=admin;Initial "
           "Catalog=Journal_Prod;Data Source=srv\\INST,1433";
    // Inner blanks and non-ASCII letters need no quoting, so the values appear exactly as typed.
    QTest::newRow("inner blanks and non-ASCII stay")
        << "lösen ord"
        << "Åsa Berg"
        << "Vård data"
        << "/tmp/server folder"
        << "Provider=SQLOLEDB.1;Password=lösen ord;Persist Security Info=True;User ID=Åsa "
           "Berg;Initial Catalog=Vård data;Data Source=/tmp/server folder";
    // A value that starts with a brace but holds no semicolon or quote is written as it stands,
    // braces included.
    QTest::newRow("braces are not special here")
        << "{pw}"
        << "sa"
        << ""
        << "host"
        << "Provider=SQLOLEDB.1;Password={pw};Persist Security Info=True;User ID=sa;Initial "
           "Catalog=;Data Source=host";
}

// Compares the whole text exactly, so these rows also fix where every separator goes.
void ServerConnectionStringTest::plainValuesExactlyAsTyped() {
    QFETCH(QString, password);
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, server);
    QFETCH(QString, expected);
    QCOMPARE(serverConnectionString(password, user, database, server), expected);
}

// Each row holds a semicolon, a quote, an equals sign or blanks at the ends, which would change
// the meaning if written bare. These rows are judged by parsing the text back, not by its exact
// form.
void ServerConnectionStringTest::unsafeValuesReadBackAndAddNoSetting_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("server");

    // Written bare, this would add a second Data Source and an Integrated Security setting.
    QTest::newRow("password starts a new setting") << "x;Data Source=evil;Integrated Security=SSPI"
                                                   << "sa"
                                                   << ""
                                                   << "good";
    QTest::newRow("password with double quote") << "a\"b;c"
                                                << "sa"
                                                << ""
                                                << "good";
    QTest::newRow("password with single quote") << "it's;x"
                                                << "sa"
                                                << ""
                                                << "good";
    QTest::newRow("password with both quotes") << "\"'\";Data Source=evil"
                                               << "sa"
                                               << ""
                                               << "good";
    QTest::newRow("password only a quote") << "\""
                                           << "sa"
                                           << ""
                                           << "good";
    QTest::newRow("password with equals") << "a=b"
                                          << "sa"
                                          << ""
                                          << "good";
    // Blanks at the ends must come back unchanged after parsing, not trimmed away.
    QTest::newRow("password with blanks at the ends") << "  pw  "
                                                      << "sa"
                                                      << ""
                                                      << "good";
    QTest::newRow("user with semicolon") << "pw"
                                         << "sa;Initial Catalog=master"
                                         << ""
                                         << "good";
    QTest::newRow("database with semicolon") << "pw"
                                             << "sa"
                                             << "db;Data Source=evil"
                                             << "good";
    QTest::newRow("server with semicolon") << "pw"
                                           << "sa"
                                           << ""
                                           << "good;Password=other";
}

void ServerConnectionStringTest::unsafeValuesReadBackAndAddNoSetting() {
    QFETCH(QString, password);
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, server);

    const QString text = serverConnectionString(password, user, database, server);
    // Only the fixed head is checked as text, because the quoted form of the password may vary.
    QVERIFY2(text.startsWith(QStringLiteral("Provider=SQLOLEDB.1;Password=")), qPrintable(text));
    const auto parsed = AdoConnectionString::parse(text);
    const auto items = parsed.items();
    QStringList keys;
    for (const auto& item : items)
        keys << item.first;
    // Exactly six keys in this order: no value added a setting, split one into two or repeated a
    // key.
    QCOMPARE(keys, (QStringList{"Provider", "Password", "Persist Security Info", "User ID",
                                "Initial Catalog", "Data Source"}));
    QCOMPARE(parsed.value("Provider"), QStringLiteral("SQLOLEDB.1"));
    // The parsed value must equal the typed one, so any quoting was undone without loss.
    QCOMPARE(parsed.value("Password"), password);
    QCOMPARE(parsed.value("Persist Security Info"), QStringLiteral("True"));
    QCOMPARE(parsed.value("User ID"), user);
    QCOMPARE(parsed.value("Initial Catalog"), database);
    QCOMPARE(parsed.value("Data Source"), server);
}

// The ini column holds the raw bytes of journal.ini with CRLF line ends. An empty value means no
// file is written at all.
void ServerConnectionStringTest::securityFromSettings_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("caFile");  // "@" stands for the program folder
    // With no file, encryption stays required and no CA file is set.
    QTest::newRow("no settings file: required, not verified") << QByteArray() << true << "";
    QTest::newRow("require") << QByteArray("[DBUser]\r\nEncrypt=require\r\n") << true << "";
    // The section name, the key and the value "off" are matched in any case.
    QTest::newRow("off, any case") << QByteArray("[dbuser]\r\nencrypt=OFF\r\n") << false << "";
    // Only "off" turns encryption off. Any other value, or none, leaves it required.
    QTest::newRow("not understood keeps it required")
        << QByteArray("[DBUser]\r\nEncrypt=no\r\n") << true << "";
    QTest::newRow("empty keeps it required")
        << QByteArray("[DBUser]\r\nEncrypt=\r\n") << true << "";
    QTest::newRow("absolute CA file") << QByteArray("[DBUser]\r\nCAFile=/etc/ssl/clinic-ca.pem\r\n")
                                      << true << "/etc/ssl/clinic-ca.pem";
    // The quotes are removed and the relative path is taken from the program folder.
    QTest::newRow("relative CA file: from the program folder")
        << QByteArray("[DBUser]\r\nCAFile=\"certs/ca.pem\"\r\n") << true << "@/certs/ca.pem";
    // Only keys under the DBUser section count, so the same keys under Directory change nothing.
    QTest::newRow("key of another section is not used")
        << QByteArray("[Directory]\r\nCAFile=/x.pem\r\nEncrypt=off\r\n") << true << "";
}

void ServerConnectionStringTest::securityFromSettings() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, required);
    QFETCH(QString, caFile);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Points the program folder at the temporary folder, where journal.ini is then looked up.
    SetProgramFolderForTesting(folder.path());
    if (!ini.isEmpty()) {
        QFile f(folder.filePath(QStringLiteral("journal.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    qmad::db::SqlServerSecurity security;
    {
        // Counts only during this one call, so the handler is back in place before the
        // comparisons. A missing file still logs one line and so also counts as 1.
        const SettingsLoads loads;
        security = qmad::database::serverSecurityFromSettings();
        QCOMPARE(loads.count(), 1);  // both keys from one read of the file
    }
    // Cleared before the comparisons, because a failing QCOMPARE returns at once.
    SetProgramFolderForTesting({});
    QCOMPARE(security.requireEncryption, required);
    // replace changes caFile in place; for example "@/certs/ca.pem" becomes the temporary path
    // followed by "/certs/ca.pem".
    QCOMPARE(security.caFile, caFile.replace(u'@', folder.path()));
}

// Both CA files of journal.ini follow one rule: a relative path is taken from the folder of
// the settings file that names it, wherever the program runs.
void ServerConnectionStringTest::relativeCaFilesOfBothSectionsFollowOneRule_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");  // "@" stands for the settings file's folder
    QTest::newRow("relative") << "certs/ca.pem"
                              << "@/certs/ca.pem";
    // The dot segments are cleaned: "./certs/../ca.pem" becomes "@/ca.pem".
    QTest::newRow("dot segments") << "./certs/../ca.pem"
                                  << "@/ca.pem";
    // The ".." stays here, but cleanPath in the test resolves it, so
    // "<tmp>/settings/../shared/ca.pem" becomes "<tmp>/shared/ca.pem".
    QTest::newRow("parent folder") << "../shared/ca.pem"
                                   << "@/../shared/ca.pem";
    QTest::newRow("absolute") << "/etc/ssl/clinic-ca.pem"
                              << "/etc/ssl/clinic-ca.pem";
    // An unset CA file must stay empty and must not turn into the settings folder.
    QTest::newRow("not set") << ""
                             << "";
}

void ServerConnectionStringTest::relativeCaFilesOfBothSectionsFollowOneRule() {
    QFETCH(QString, written);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    // The settings file sits in a subfolder, so the settings folder differs from the program
    // folder set below.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("settings")));
    const QString settingsFolder = folder.filePath(QStringLiteral("settings"));
    const QString ini = settingsFolder + QStringLiteral("/journal.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The same written value goes into both sections, so the two results can be compared with each
    // other.
    f.write(("[DBUser]\r\nCAFile=" + written + "\r\n[Directory]\r\nCAFile=" + written + "\r\n")
                .toUtf8());
    f.close();
    // The program runs elsewhere: neither its folder nor the current one counts.
    SetProgramFolderForTesting(folder.path());
    const QString before = QDir::currentPath();
    // Moves the working folder to the root, so a path resolved against the working folder would
    // give a different answer.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    // Passes the settings file path itself, so the folder of that file is the one that counts.
    const QString dbUser = qmad::database::serverSecurityFromSettings(ini).caFile;
    const QString directory = qmad::adsi::ReadDirectoryOptions(ini).caFile;
    // Restores the working folder and the program folder before any comparison can return early.
    QDir::setCurrent(before);
    SetProgramFolderForTesting({});
    // Builds the wanted path the same way for every row: "@" becomes the settings folder, then the
    // path is cleaned.
    const QString want = QDir::cleanPath(expected.replace(u'@', settingsFolder));
    QCOMPARE(dbUser, expected.isEmpty() ? QString() : want);
    // The Directory section must give the same result as DBUser, which shows that one rule covers
    // both.
    QCOMPARE(directory, dbUser);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(ServerConnectionStringTest)
#include "tst_serverconnectionstring.moc"
