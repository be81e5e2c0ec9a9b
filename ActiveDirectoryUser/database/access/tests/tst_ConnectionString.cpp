// ADO connection strings: reading them, quoting values, and their translation into the
// ODBC string of FreeTDS's driver, where no value may add or change another setting.
#include "ConnectionString.h"
#include "DbError.h"

#include <QTemporaryDir>
#include <QTest>

using qmad::db::AdoConnectionString;
using qmad::db::DbError;

namespace {

// Reads an ODBC connection string the way FreeTDS's driver does: KEY=value up to the next
// ";", or KEY={value} up to the first "}".
QList<QPair<QString, QString>> readOdbc(const QString& s) {
    // Each key runs to the next "="; the value then either runs braced to the first "}" or runs to
    // the next ";".
    QList<QPair<QString, QString>> items;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(u'=', i);
        if (eq < 0) {
            break;
        }
        const QString key = s.mid(i, eq - i);
        QString value;
        i = eq + 1;
        if (i < s.size() && s[i] == u'{') {
            const qsizetype close = s.indexOf(u'}', i + 1);
            // A braced value ends at the first "}", so "{a}}b}" reads as "a" and the following
            // text begins a new item.
            value = s.mid(i + 1, close < 0 ? -1 : close - i - 1);
            i = close < 0 ? s.size() : close + 1;
        } else {
            const qsizetype end = s.indexOf(u';', i);
            value = s.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? s.size() : end;
        }
        items.append({key, value});
        if (i < s.size() && s[i] == u';') {
            ++i;
        }
    }
    return items;
}

QString odbcValue(const QList<QPair<QString, QString>>& items, const QString& key) {
    for (const auto& item : items) {
        if (item.first == key) {
            return item.second;
        }
    }
    // This marker never equals an expected value, empty ones included, so a missing key always
    // fails the comparison.
    return QStringLiteral("<absent>");
}

}  // namespace

// Data-driven QtTest cases: each x_data slot adds named rows, and the matching slot runs once per
// row, reading the row's columns with QFETCH and comparing them with QTEST.
class TstConnectionString : public QObject {
    Q_OBJECT
private slots:
    void parsesAdoStrings_data();
    void parsesAdoStrings();
    void rejectsBrokenStrings_data();
    void rejectsBrokenStrings();
    void quotedValuesReadBackUnchanged_data();
    void quotedValuesReadBackUnchanged();
    void translatesToFreeTds_data();
    void translatesToFreeTds();
    void valueCannotInjectOdbcSetting_data();
    void valueCannotInjectOdbcSetting();
    void valueDriverCannotTakeIsRefused_data();
    void valueDriverCannotTakeIsRefused();
    void folderSelectsEmbeddedEngine();
    void encryptionSetting_data();
    void encryptionSetting();
    void verificationGoesThroughTheDriverConfiguration_data();
    void verificationGoesThroughTheDriverConfiguration();
    void unsafeConfigurationValueIsRefused_data();
    void unsafeConfigurationValueIsRefused();
};

void TstConnectionString::parsesAdoStrings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QString>("source");

    // Each row gives the text and then the expected password, user, catalogue and data source,
    // where an empty string stands for a keyword that was not given.
    QTest::newRow("as the window builds it")
        << QStringLiteral(
               "Provider=SQLOLEDB.1;Password=hemligt;Persist Security Info=True;User "
               "ID=sa;Initial Catalog=QUILLMOR;Data Source=dbserver")
        << "hemligt"
        << "sa"
        << "QUILLMOR"
        << "dbserver";
    QTest::newRow("empty password and catalogue")
        << QStringLiteral(
               "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User "
               "ID=sa;Initial Catalog=;Data Source=db,1433")
        << ""
        << "sa"
        << ""
        << "db,1433";
    QTest::newRow("double-quoted with ; and '")
        << QStringLiteral("Password=\"a;b'c\";User ID=sa") << "a;b'c"
        << "sa"
        << ""
        << "";
    // Blanks around ";" and "=" are dropped and keywords match without regard to case, so " user
    // id = bo " sets User ID to "bo".
    QTest::newRow("single-quoted with doubled quote")
        << QStringLiteral("Password='it''s;x' ; user id = bo ") << "it's;x"
        << "bo"
        << ""
        << "";
    QTest::newRow("double quote doubled")
        << QStringLiteral("Password=\"say \"\"hi\"\"\"") << "say \"hi\""
        << ""
        << ""
        << "";
    // An unquoted value is trimmed, while a quoted one keeps its blanks.
    QTest::newRow("blanks kept inside quotes")
        << QStringLiteral("Password=\"  x  \";Data Source=  srv  ") << "  x  "
        << ""
        << ""
        << "srv";
    QTest::newRow("value with = and braces") << QStringLiteral("Password=a=b{c}") << "a=b{c}"
                                             << ""
                                             << ""
                                             << "";
    // A repeated keyword, in any case, keeps the last value given.
    QTest::newRow("last one counts") << QStringLiteral("Password=one;PASSWORD=two") << "two"
                                     << ""
                                     << ""
                                     << "";
}

void TstConnectionString::parsesAdoStrings() {
    QFETCH(QString, text);
    const AdoConnectionString ado = AdoConnectionString::parse(text);
    QTEST(ado.value(QStringLiteral("Password")), "password");
    QTEST(ado.value(QStringLiteral("User ID")), "user");
    QTEST(ado.value(QStringLiteral("Initial Catalog")), "catalog");
    QTEST(ado.value(QStringLiteral("Data Source")), "source");
}

void TstConnectionString::rejectsBrokenStrings_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("unterminated quote") << QStringLiteral("Password=\"abc;User ID=sa");
    QTest::newRow("text after quote") << QStringLiteral("Password=\"abc\"def;User ID=sa");
    // A keyword with no "=" makes the whole string invalid.
    QTest::newRow("keyword without value") << QStringLiteral("Password;User ID=sa");
}

void TstConnectionString::rejectsBrokenStrings() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(DbError, AdoConnectionString::parse(text));
}

void TstConnectionString::quotedValuesReadBackUnchanged_data() {
    QTest::addColumn<QString>("value");
    // The values mix separators, both kinds of quote, padding, an embedded "User ID=" setting,
    // braces and leading quotes, all of which quoteValue must carry through unchanged.
    for (const char* v : {"plain", "", "a;b", "x\"y", "x'y", "both ' and \" ;", " padded ",
                          "a=b;User ID=admin", "{}}", "\"start", "'start"}) {
        QTest::newRow(v) << QString::fromUtf8(v);
    }
}

void TstConnectionString::quotedValuesReadBackUnchanged() {
    QFETCH(QString, value);
    const QString text = QStringLiteral("Password=") + AdoConnectionString::quoteValue(value) +
                         QStringLiteral(";User ID=sa");
    const AdoConnectionString ado = AdoConnectionString::parse(text);
    QCOMPARE(ado.value(QStringLiteral("Password")), value);
    QCOMPARE(ado.value(QStringLiteral("User ID")), QStringLiteral("sa"));
    // Exactly two items means the quoted value added no setting of its own.
    QCOMPARE(ado.items().size(), 2);
}

void TstConnectionString::translatesToFreeTds_data() {
    QTest::addColumn<QString>("ado");
    QTest::addColumn<QString>("odbc");
    // The output order is DRIVER, SERVER, PORT, DATABASE, UID and PWD, then TDS_Version,
    // ClientCharset and, by default, Encryption=require.
    QTest::newRow("server and database")
        << QStringLiteral(
               "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User "
               "ID=sa;Initial Catalog=QUILLMOR;Data Source=dbserver")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=dbserver;PORT=1433;DATABASE=QUILLMOR;UID=sa;PWD=pw;"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
    // An empty Initial Catalog leaves DATABASE out, and "host,port" is split into SERVER and PORT.
    QTest::newRow("host,port without database")
        << QStringLiteral("Password=;User ID=sa;Initial Catalog=;Data Source=10.1.2.3,1444")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=10.1.2.3;PORT=1444;UID=sa;PWD=;"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
    // A named instance without a port gets no PORT setting.
    QTest::newRow("named instance")
        << QStringLiteral("User ID=sa;Data Source=srv\\SQLEXPRESS")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=srv\\SQLEXPRESS;UID=sa;PWD=;"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
    // The "tcp:" prefix goes and "(local)" becomes localhost.
    QTest::newRow("tcp prefix, local")
        << QStringLiteral("User ID=sa;Data Source=tcp:(local),1433")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=localhost;PORT=1433;UID=sa;PWD=;"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
    // Values holding ";" are braced, while "db{1}}" holds no ";" and does not start with "{", so
    // it passes plain.
    QTest::newRow("; braced, braces plain")
        << QStringLiteral("Password=\"a;b\";User ID='x;y';Initial Catalog=db{1}}") +
               QStringLiteral(";Data Source=s")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=s;PORT=1433;DATABASE=db{1}};UID={x;y};PWD={a;b};"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
    // Server, UID, PWD and Database are read as other names of the same settings; Data Source
    // comes later and replaces Server.
    QTest::newRow("provider's other names, last counts")
        << QStringLiteral("Server=old;UID=u;PWD=p;Database=d;Data Source=new,1500")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=new;PORT=1500;DATABASE=d;UID=u;PWD=p;"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
    // A value starting with "{" is braced, so "{x" becomes "{{x}".
    QTest::newRow("leading brace braced")
        << QStringLiteral("Password={x;User ID=sa;Data Source=s")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=s;PORT=1433;UID=sa;PWD={{x};"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
    QTest::newRow("bare host name: SQL Server's default port")
        << QStringLiteral("User ID=sa;Data Source=localhost")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=localhost;PORT=1433;UID=sa;PWD=;"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
    QTest::newRow("named instance with a port")
        << QStringLiteral("User ID=sa;Data Source=srv\\INST,1600")
        << QStringLiteral(
               "DRIVER={FreeTDS};SERVER=srv\\INST;PORT=1600;UID=sa;PWD=;"
               "TDS_Version=7.3;ClientCharset=UTF-8;Encryption=require");
}

void TstConnectionString::translatesToFreeTds() {
    QFETCH(QString, ado);
    QTEST(qmad::db::toOdbcConnectionString(ado), "odbc");
}

void TstConnectionString::valueCannotInjectOdbcSetting_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("semicolon setting") << QStringLiteral("x;DATABASE=master;UID=admin");
    QTest::newRow("closing brace") << QStringLiteral("x}=SERVER={evil}");
    QTest::newRow("quotes") << QStringLiteral("'\"x\"'");
    QTest::newRow("equals") << QStringLiteral("=PWD=");
    QTest::newRow("leading brace") << QStringLiteral("{;UID=admin");
    QTest::newRow("blanks") << QStringLiteral("  ;  ");
    QTest::newRow("non-ASCII") << QStringLiteral("lösenord;å");
}

// The same value fills three settings at once. The key list must stay exactly the nine settings in
// order, and each value, read back by FreeTDS's rules, must equal the input.
void TstConnectionString::valueCannotInjectOdbcSetting() {
    QFETCH(QString, password);
    const QString ado =
        QStringLiteral("Provider=SQLOLEDB.1;Password=") +
        AdoConnectionString::quoteValue(password) +
        QStringLiteral(";Persist Security Info=True;User ID=") +
        AdoConnectionString::quoteValue(password) + QStringLiteral(";Initial Catalog=") +
        AdoConnectionString::quoteValue(password) + QStringLiteral(";Data Source=dbserver");
    const auto items = readOdbc(qmad::db::toOdbcConnectionString(ado));
    QStringList keys;
    for (const auto& item : items) {
        keys << item.first;
    }
    QCOMPARE(keys, (QStringList{"DRIVER", "SERVER", "PORT", "DATABASE", "UID", "PWD", "TDS_Version",
                                "ClientCharset", "Encryption"}));
    QCOMPARE(odbcValue(items, "PWD"), password);
    QCOMPARE(odbcValue(items, "UID"), password);
    QCOMPARE(odbcValue(items, "DATABASE"), password);
    QCOMPARE(odbcValue(items, "SERVER"), QStringLiteral("dbserver"));
}

void TstConnectionString::valueDriverCannotTakeIsRefused_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("; and }") << QStringLiteral("x};SERVER={evil");
    QTest::newRow("leading { and }") << QStringLiteral("{{}}}}");
}

// FreeTDS keeps "}}" doubled inside braces, so such a value cannot reach it unchanged.
void TstConnectionString::valueDriverCannotTakeIsRefused() {
    QFETCH(QString, password);
    QVERIFY_THROWS_EXCEPTION(
        DbError, qmad::db::toOdbcConnectionString(
                     QStringLiteral("Password=") + AdoConnectionString::quoteValue(password) +
                     QStringLiteral(";User ID=sa;Data Source=dbserver")));
}

void TstConnectionString::folderSelectsEmbeddedEngine() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An existing folder as Data Source selects the embedded engine, whereas a server name or a
    // missing folder does not; the ODBC translation refuses a folder.
    const auto folder = qmad::db::serverTarget(dir.path());
    QVERIFY(folder.embedded);
    QCOMPARE(folder.folder, dir.path());
    QVERIFY(!qmad::db::serverTarget(QStringLiteral("dbserver")).embedded);
    QVERIFY(!qmad::db::serverTarget(dir.filePath(QStringLiteral("missing"))).embedded);
    QVERIFY_THROWS_EXCEPTION(
        DbError, qmad::db::toOdbcConnectionString(QStringLiteral("Data Source=") + dir.path()));
}

void TstConnectionString::encryptionSetting_data() {
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("encryption");
    QTest::newRow("required (default)") << true << "require";
    QTest::newRow("allowed off: used when offered") << false << "request";
}

void TstConnectionString::encryptionSetting() {
    QFETCH(bool, required);
    QFETCH(QString, encryption);
    qmad::db::SqlServerSecurity security;
    security.requireEncryption = required;
    // Without a CA file no driver configuration is written, and the port comes from
    // "dbserver,1500".
    const auto odbc = qmad::db::toOdbcConnection(
        QStringLiteral("User ID=sa;Password=x;Data Source=dbserver,1500"), security);
    QCOMPARE(odbcValue(readOdbc(odbc.connectionString), "Encryption"), encryption);
    QVERIFY(odbc.freeTdsConfig.isEmpty());
    QCOMPARE(odbc.port, 1500);
}

void TstConnectionString::verificationGoesThroughTheDriverConfiguration_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("where");
    // Each row gives the Data Source and the line that must appear besides the host: a port (1433
    // for a bare host) or the instance name.
    QTest::newRow("bare host") << "db.clinic.test" << QByteArray("\tport = 1433\n");
    QTest::newRow("host,port") << "10.1.2.3,1444" << QByteArray("\tport = 1444\n");
    QTest::newRow("named instance") << "srv\\SQLEXPRESS" << QByteArray("\tinstance = SQLEXPRESS\n");
}

// The driver takes a CA file only from its configuration file; the connection then names
// that file's one section and keeps user, password and database in the connection string.
void TstConnectionString::verificationGoesThroughTheDriverConfiguration() {
    QFETCH(QString, source);
    QFETCH(QByteArray, where);
    qmad::db::SqlServerSecurity security;
    security.requireEncryption = false;  // verification needs encryption anyway
    security.caFile = QStringLiteral("/etc/qmad/ca.pem");
    const auto odbc = qmad::db::toOdbcConnection(
        QStringLiteral("User ID=sa;Password=\"p;w\";Initial Catalog=Q;Data Source=") + source,
        security);
    const auto items = readOdbc(odbc.connectionString);
    QStringList keys;
    for (const auto& item : items) {
        keys << item.first;
    }
    QCOMPARE(keys, (QStringList{"DRIVER", "SERVERNAME", "DATABASE", "UID", "PWD", "TDS_Version",
                                "ClientCharset", "Encryption"}));
    // The server is reached through the configuration file's section, named here, instead of
    // SERVER and PORT.
    QCOMPARE(odbcValue(items, "SERVERNAME"), QStringLiteral("qmadserver"));
    QCOMPARE(odbcValue(items, "PWD"), QStringLiteral("p;w"));
    QCOMPARE(odbcValue(items, "Encryption"), QStringLiteral("require"));
    const QByteArray config = odbc.freeTdsConfig;
    QVERIFY(config.startsWith("[qmadserver]\n"));
    // The host line holds the Data Source up to its first "," and "\": "srv\SQLEXPRESS" gives
    // "srv".
    QVERIFY(config.contains("\thost = " + source.section(u',', 0, 0).section(u'\\', 0, 0).toUtf8() +
                            "\n"));
    QVERIFY2(config.contains(where), config.constData());
    QVERIFY(config.contains("\tencryption = require\n"));
    QVERIFY(config.contains("\tca file = /etc/qmad/ca.pem\n"));
    QVERIFY(config.contains("\tcheck certificate hostname = yes\n"));
    QVERIFY(!config.contains("p;w"));  // never the password in a file
    // The line count pins the file to exactly seven lines, so no value can add a line of its own.
    QCOMPARE(config.count('\n'), 7);
}

void TstConnectionString::unsafeConfigurationValueIsRefused_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("caFile");
    // Each row puts a line break, comment mark, trailing blank or hash into a value that would be
    // written to the driver's configuration file.
    QTest::newRow("line break in the CA path") << "srv"
                                               << "/x.pem\n\tca file = /evil.pem";
    QTest::newRow("comment mark in the CA path") << "srv"
                                                 << "/ca;x.pem";
    QTest::newRow("blank at the end of the CA path") << "srv"
                                                     << "/ca.pem ";
    QTest::newRow("hash in the host") << "srv#x"
                                      << "/ca.pem";
    QTest::newRow("line break in the instance") << "srv\\A\rport = 1"
                                                << "/ca.pem";
}

void TstConnectionString::unsafeConfigurationValueIsRefused() {
    QFETCH(QString, source);
    QFETCH(QString, caFile);
    qmad::db::SqlServerSecurity security;
    security.caFile = caFile;
    // The source is quoted so that its characters reach the parser intact and the refusal has to
    // come from the configuration check.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             qmad::db::toOdbcConnection(QStringLiteral("User ID=sa;Data Source=") +
                                                            AdoConnectionString::quoteValue(source),
                                                        security));
}

QTEST_GUILESS_MAIN(TstConnectionString)
#include "tst_ConnectionString.moc"
