// The SQL login's connection string: pieces and order as typed, and no typed value can
// add or change another setting.
#include <QTest>

#include "ConnectionString.h"
#include "ServerConnectionString.h"

using qmad::database::serverConnectionString;
using qmad::db::AdoConnectionString;

class ServerConnectionStringTest : public QObject {
    Q_OBJECT
private slots:
    void plainValuesExactlyAsTyped_data();
    void plainValuesExactlyAsTyped();
    void unsafeValuesReadBackAndAddNoSetting_data();
    void unsafeValuesReadBackAndAddNoSetting();
};

void ServerConnectionStringTest::plainValuesExactlyAsTyped_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");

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
    QTest::newRow("with database")
        << "pw"
        << "admin"
        << "Journal_Prod"
        << "srv\\INST,1433"
        << "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=admin;Initial "
           "Catalog=Journal_Prod;Data Source=srv\\INST,1433";
    QTest::newRow("inner blanks and non-ASCII stay")
        << "lösen ord"
        << "Åsa Berg"
        << "Vård data"
        << "/tmp/server folder"
        << "Provider=SQLOLEDB.1;Password=lösen ord;Persist Security Info=True;User ID=Åsa "
           "Berg;Initial Catalog=Vård data;Data Source=/tmp/server folder";
    QTest::newRow("braces are not special here")
        << "{pw}"
        << "sa"
        << ""
        << "host"
        << "Provider=SQLOLEDB.1;Password={pw};Persist Security Info=True;User ID=sa;Initial "
           "Catalog=;Data Source=host";
}

void ServerConnectionStringTest::plainValuesExactlyAsTyped() {
    QFETCH(QString, password);
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, server);
    QFETCH(QString, expected);
    QCOMPARE(serverConnectionString(password, user, database, server), expected);
}

void ServerConnectionStringTest::unsafeValuesReadBackAndAddNoSetting_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("server");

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
    QVERIFY2(text.startsWith(QStringLiteral("Provider=SQLOLEDB.1;Password=")), qPrintable(text));
    const auto parsed = AdoConnectionString::parse(text);
    const auto items = parsed.items();
    QStringList keys;
    for (const auto& item : items)
        keys << item.first;
    QCOMPARE(keys, (QStringList{"Provider", "Password", "Persist Security Info", "User ID",
                                "Initial Catalog", "Data Source"}));
    QCOMPARE(parsed.value("Provider"), QStringLiteral("SQLOLEDB.1"));
    QCOMPARE(parsed.value("Password"), password);
    QCOMPARE(parsed.value("Persist Security Info"), QStringLiteral("True"));
    QCOMPARE(parsed.value("User ID"), user);
    QCOMPARE(parsed.value("Initial Catalog"), database);
    QCOMPARE(parsed.value("Data Source"), server);
}

QTEST_GUILESS_MAIN(ServerConnectionStringTest)
#include "tst_serverconnectionstring.moc"
