// Ctrl+H in the access review opens the change history of the selected line's account, on
// this machine's own accounts (read from fixture account files) and a real embedded product
// database, driven through the menu and the windows' controls.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSysInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "ADHelper.h"
#include "DbConnection.h"
#include "DomainWindow.h"
#include "FileFaults.h"
#include "ModalAnswerer.h"
#include "PostedGrant.h"
#include "SearchProgress.h"

namespace {

QString keyOf(const QString& name) {
    return QSysInfo::machineHostName() + u'\\' + name;
}

// Grants `key` in Morvik through the window's connection, so the grant is recorded.
void grant(qmad::db::DbConnection& connection, const QString& key) {
    qmad::testsupport::postGrant(connection, key, QStringLiteral("Ordinary"), QStringLiteral("T"));
}

// The row of a table whose cells hold `text` somewhere; -1 when none does.
int rowShowing(const QTableView& table, const QString& text) {
    const QAbstractItemModel* model = table.model();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->index(row, column).data().toString() == text)
                return row;
    return -1;
}

}  // namespace

class tst_ReviewHistoryKey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ctrlHShowsTheSelectedAccountsHistory();

private:
    QTemporaryDir files_;
};

void tst_ReviewHistoryKey::initTestCase() {
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    qmad::directory::SearchProgress::setShowDelay(3600 * 1000);
    const QList<QPair<QString, QByteArray>> accounts{
        {QStringLiteral("passwd"),
         "root:x:0:0:root:/root:/bin/bash\n"
         "anna:x:1001:1001:Anna Berg:/home/anna:/bin/bash\n"
         "bo:x:1003:1003:Bo Ek:/home/bo:/bin/sh\n"},
        {QStringLiteral("group"), "root:x:0:\n"},
        {QStringLiteral("shadow"),
         "root:*:19000:0:99999:7:::\nanna:*:19000:0:99999:7:::\nbo:*:19000:0:99999:7:::\n"}};
    for (const auto& [name, text] : accounts)
        QVERIFY(qmad::testsupport::put(files_.filePath(name), text));
    UseLocalAccountFiles(files_.path());
}

void tst_ReviewHistoryKey::ctrlHShowsTheSelectedAccountsHistory() {
    DomainWindow window;
    QVERIFY(window.openDatabase());
    TfrmQMADUserMain& w = window.w();
    qmad::db::DbConnection& connection = *w.DBGetUserADO;
    grant(connection, keyOf(QStringLiteral("anna")));
    grant(connection, keyOf(QStringLiteral("bo")));
    if (connection.inTransaction())
        connection.commitAndBegin();
    QCOMPARE(window.login(QSysInfo::machineHostName()), QStringList());

    QString reviewedKey, filterShown;
    QStringList historyKeys;
    QList<qmad::testsupport::SeenDialog> opened;
    qmad::testsupport::ModalAnswerer answer;
    answer.act([&](QWidget* review) {
        auto* lines = review->findChild<QTableView*>(QStringLiteral("tvLines"));
        const int row = lines ? rowShowing(*lines, keyOf(QStringLiteral("bo"))) : -1;
        if (row >= 0) {
            reviewedKey = keyOf(QStringLiteral("bo"));
            const QRect cell = lines->visualRect(lines->model()->index(row, 0));
            QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, cell.center());
            // The window the key opens over the review, answered while it is open.
            qmad::testsupport::ModalAnswerer overReview;
            overReview.act([&](QWidget* history) {
                if (auto* account = history->findChild<QLineEdit*>(QStringLiteral("edAccount")))
                    filterShown = account->text();
                if (auto* table = history->findChild<QTableView*>(QStringLiteral("tvHistory")))
                    for (const QString& name : {QStringLiteral("anna"), QStringLiteral("bo")})
                        if (rowShowing(*table, keyOf(name)) >= 0)
                            historyKeys << keyOf(name);
                QTest::keyClick(history, Qt::Key_Escape);
            });
            // The shortcut belongs to the review's window: it must be the active one.
            QApplication::setActiveWindow(review);
            if (QTest::qWaitForWindowActive(review))
                QTest::keyClick(lines, Qt::Key_H, Qt::ControlModifier);
            opened = overReview.seen();
        }
        QTest::keyClick(review, Qt::Key_Escape);
    });
    auto* review = w.findChild<QAction*>(QStringLiteral("Rttighetsversikt1"));
    QVERIFY(review);
    QVERIFY(review->isEnabled());
    review->trigger();

    QCOMPARE(reviewedKey, keyOf(QStringLiteral("bo")));
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.unexpected(), 0);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].className, QStringLiteral("qmad::history::TfrmChangeHistory"));
    QCOMPARE(filterShown, keyOf(QStringLiteral("bo")));
    QCOMPARE(historyKeys, QStringList{keyOf(QStringLiteral("bo"))});
}

QTEST_MAIN(tst_ReviewHistoryKey)
#include "tst_ReviewHistoryKey.moc"
