// Server discovery on systems without a network browse list: the list is emptied and the
// call succeeds, so the window shows no message and the administrator types the server.
#include "ServerDiscovery.h"

#include <QTest>

class TstServerDiscovery : public QObject {
    Q_OBJECT
private slots:
    void listIsClearedAndCallSucceeds_data();
    void listIsClearedAndCallSucceeds();
};

void TstServerDiscovery::listIsClearedAndCallSucceeds_data() {
    QTest::addColumn<QString>("domain");
    QTest::newRow("no domain") << QString();
    QTest::newRow("a domain") << QStringLiteral("KLINIK");
}

void TstServerDiscovery::listIsClearedAndCallSucceeds() {
    QFETCH(QString, domain);
    QStringList servers{QStringLiteral("left over")};
    QVERIFY(qmad::db::ListSQLServers(servers, domain, qmad::db::kServerTypeSqlServer));
    QVERIFY(servers.isEmpty());
}

QTEST_GUILESS_MAIN(TstServerDiscovery)
#include "tst_ServerDiscovery.moc"
