// The program started without its directory library: the start is silent and every login
// fails with the general login failure message.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ADHelper.h"
#include "CoverPanel.h"
#include "DomainWindow.h"

class tst_NoDirectoryLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
};

void tst_NoDirectoryLibrary::initTestCase() {
    qmad::adsi::ADsBindLibrary(QDir::tempPath() + "/no-such-dir/libqmadactiveds.so");
    QVERIFY(!qmad::adsi::ADsAvailable());
}

void tst_NoDirectoryLibrary::login_data() {
    QTest::addColumn<QString>("user");
    QTest::newRow("running account") << QString();
    QTest::newRow("other credentials") << "CLINIC\\alice";
}

void tst_NoDirectoryLibrary::login() {
    QFETCH(QString, user);
    DomainWindow window(QStringLiteral("[Domain]\nLast=CLINIC\n"));
    QVERIFY(window.openDatabase());  // no message at start-up or before
    TfrmQMADUserMain& w = window.w();
    QCOMPARE(w.Edit3->text(), QStringLiteral("CLINIC"));
    w.Panel4->hide();  // as an earlier login would have left it
    const QStringList messages = window.login(QStringLiteral("CLINIC"), user, "secret");
    QCOMPARE(messages.size(), 1);
    const QString prefix = QStringLiteral("Det gick inte att hämta användare i domänen!\n\n");
    QVERIFY2(shown(messages[0]).startsWith(prefix), qPrintable(messages[0]));
    QVERIFY(shown(messages[0]).size() > prefix.size());  // the error's own text
    QVERIFY(w.Panel4->isCovering());
    QVERIFY(!w.btnSearchAD->isEnabled());
    QVERIFY(w.DomainContainer == nullptr);
    QCOMPARE(window.iniValue("Domain", "Last"), QStringLiteral("CLINIC"));
}

QTEST_MAIN(tst_NoDirectoryLibrary)
#include "tst_NoDirectoryLibrary.moc"
