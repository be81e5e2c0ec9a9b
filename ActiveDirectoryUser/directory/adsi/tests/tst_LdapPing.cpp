// Reading the NetBIOS domain name out of a controller's LDAP ping answer.
#include <QTest>

#include "LdapPing.h"

using qmad::adsi::module::ldapPingFilter;
using qmad::adsi::module::netbiosDomainOfPing;

namespace {

// The head of an extended answer (opcode 23), its flags and domain GUID left zero.
QByteArray head() {
    QByteArray h(24, '\0');
    h[0] = 23;
    return h;
}

QByteArray label(const char* text) {
    return QByteArray(1, static_cast<char>(qstrlen(text))) + text;
}

}  // namespace

class tst_LdapPing : public QObject {
    Q_OBJECT

private slots:
    void netbiosDomain_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("netbios");
        // As the suite's Samba controller answers for clinic.test: the domain and the host
        // point back into the forest name.
        QTest::newRow("controller's answer")
            << QByteArray::fromBase64(
                   "FwAAAP0TAABQRQs8ryjZTYwG5j9rLcalBmNsaW5pYwR0ZXN0AMAYA2RjMc"
                   "AYBkNMSU5JQwADREMxAAAXRGVmYXVsdC1GaXJzdC1TaXRlLU5hbWUAwDsF"
                   "AAAA/////w==")
            << "CLINIC";
        const QByteArray forest = label("clinic") + label("test") + '\0';
        QTest::newRow("names written out") << head() + forest + forest + label("dc1") + forest +
                                                  label("CLINIC") + '\0' + label("DC1") + '\0'
                                           << "CLINIC";
        QTest::newRow("another form (opcode 19)")
            << QByteArray(1, 19) + head().mid(1) + forest + forest + forest + label("X") + '\0'
            << QString();
        QTest::newRow("too short") << head().left(10) << QString();
        QTest::newRow("ends inside the names") << head() + forest + label("clin") << QString();
        QTest::newRow("label past the end") << head() + QByteArray(1, 60) + "abc" << QString();
        // A pointer to itself must not loop.
        QTest::newRow("pointer loop") << head() + QByteArray("\xC0\x18", 2) << QString();
        QTest::newRow("pointer past the end") << head() + QByteArray("\xC0\xFF", 2) << QString();
    }

    void netbiosDomain() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, netbios);
        QCOMPARE(netbiosDomainOfPing(answer), netbios);
    }

    // The domain name is a value in the filter, never filter syntax.
    void filterEscapesTheName() {
        QCOMPARE(ldapPingFilter("clinic.test"),
                 QByteArray("(&(DnsDomain=clinic.test)(NtVer=\\06\\00\\00\\00))"));
        QCOMPARE(ldapPingFilter("a*)(x"),
                 QByteArray("(&(DnsDomain=a\\2A\\29\\28x)(NtVer=\\06\\00\\00\\00))"));
    }
};

QTEST_GUILESS_MAIN(tst_LdapPing)
#include "tst_LdapPing.moc"
