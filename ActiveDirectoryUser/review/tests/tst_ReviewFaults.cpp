// The access review's revoke when Save fails from outside the program: a line is revoked in
// the review window, the disk fills (a small tmpfs of this process alone) and Save in the
// main window fails. On this machine's own accounts (read from fixture account files), so
// no directory server is needed.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "ADHelper.h"
#include "DbConnection.h"
#include "DomainWindow.h"
#include "FileFaults.h"
#include "ModalAnswerer.h"
#include "ReviewModel.h"
#include "RightsHandlers.h"
#include "SearchProgress.h"
#include "ShownReviewRow.h"
#include "SmallFilesystem.h"
#include "TransactionRecovery.h"
#include "Uaccessreview.h"

using qmad::testsupport::ModalAnswerer;
using qmad::testsupport::put;

namespace {

// crypt(3) SHA-512 hash of "S3cret!pw": accounts that can log in, so their lines are judged.
const QByteArray kHash =
    "$6$Qm4dSalt$nNjKq3ctaL4s.MowwJ2qMfpGk5.wvShcdsJYDvCW9wZqNsWe4WouQxOq84OejSxQ7H3a."
    "m2K67F3SXMmTqIiP.";

QString host() {
    return QSysInfo::machineHostName();
}

QString keyOf(const char* account) {
    return host() + u'\\' + QLatin1String(account);
}

using qmad::review::testing::cell;
using qmad::review::testing::shownRow;

// Presses Save (the disk being full) and answers the one message it shows: OK, or "Försök
// igen" once the space is back. What the message showed; nothing when it was not one message.
qmad::testsupport::SeenDialog saveOnFullDisk(TfrmQMADUserMain& w, bool retry) {
    ModalAnswerer answer;
    if (retry) {
        answer.act([](QWidget* dialog) {
            SmallFilesystem::instance().free();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnRetry")),
                              Qt::LeftButton);
        });
    } else {
        answer.pressOk();
    }
    QTest::mouseClick(w.BitBtn5, Qt::LeftButton);
    if (answer.seen().size() != 1 || answer.unexpected() != 0)
        return {};
    return answer.seen().first();
}

}  // namespace

class tst_ReviewFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void failedSaveOfTheReviewsRevoke_data();
    void failedSaveOfTheReviewsRevoke();

private:
    bool openAndLogIn(DomainWindow& window);
    void selectAccount(DomainWindow& window, const QString& text);
    // Opens the review from the main window's menu, runs inside on it and closes it.
    void inReview(DomainWindow& window,
                  const std::function<void(qmad::review::TfrmAccessReview&)>&);
    // Revokes the key's Morvik line through the review window, confirming it.
    void revokeInReview(DomainWindow& window, const QString& key);
    bool reviewShows(DomainWindow& window, const QString& key);
    int rows(DomainWindow& window, const QString& key);

    QTemporaryDir files_;
};

void tst_ReviewFaults::initTestCase() {
    if (!SmallFilesystem::instance().error().isEmpty())
        QSKIP(qPrintable(SmallFilesystem::instance().error()));
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    // The answerer of message boxes would take the reading's progress window for one.
    qmad::directory::SearchProgress::setShowDelay(3600 * 1000);
    QVERIFY(put(files_.filePath("passwd"),
                "root:x:0:0:root:/root:/bin/bash\n"
                "anna:x:1001:1001:Anna Berg:/home/anna:/bin/bash\n"
                "bo:x:1003:1003:Bo Ek:/home/bo:/bin/sh\n"));
    QVERIFY(put(files_.filePath("group"), "root:x:0:\n"));
    QVERIFY(put(files_.filePath("shadow"),
                "root:*:19000:0:99999:7:::\n"
                "anna:" +
                    kHash +
                    ":19000:0:99999:7:::\n"
                    "bo:" +
                    kHash + ":19000:0:99999:7:::\n"));
}

void tst_ReviewFaults::cleanup() {
    SmallFilesystem::instance().free();
}

bool tst_ReviewFaults::openAndLogIn(DomainWindow& window) {
    if (!window.openDatabase())
        return false;
    UseLocalAccountFiles(files_.path());
    for (const char* account : {"anna", "bo"})
        window.server().exec(DomainWindow::kDatabase,
                             QStringLiteral("INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, "
                                            "QMUSERTYPE, QMWRITEACCESS, QMSIGNRIGHTS) VALUES "
                                            "('%1', 'Ordinary', 'F', 'F')")
                                 .arg(keyOf(account)));
    return window.login(host()).isEmpty() && window.search(QString()).isEmpty();
}

void tst_ReviewFaults::selectAccount(DomainWindow& window, const QString& text) {
    QTreeView* tree = window.w().trUser;
    const int row = int(window.entryTexts().indexOf(text));
    QVERIFY2(row >= 0, qPrintable(text));
    const QModelIndex index = tree->model()->index(row, 0);
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

void tst_ReviewFaults::inReview(
    DomainWindow& window, const std::function<void(qmad::review::TfrmAccessReview&)>& inside) {
    auto* item = window.w().findChild<QAction*>(QStringLiteral("Rttighetsversikt1"));
    QVERIFY(item && item->isEnabled());
    ModalAnswerer answer;
    answer.act([&inside](QWidget* dialog) {
        auto* review = qobject_cast<qmad::review::TfrmAccessReview*>(dialog);
        if (review)
            inside(*review);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnClose")),
                          Qt::LeftButton);
    });
    item->trigger();
    QCOMPARE(answer.unexpected(), 0);
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().first().objectName, QStringLiteral("TfrmAccessReview"));
}

void tst_ReviewFaults::revokeInReview(DomainWindow& window, const QString& key) {
    QString question;
    bool gone = false;
    inReview(window, [&](qmad::review::TfrmAccessReview& review) {
        const int row = shownRow(review.tvLines, key, QStringLiteral("Morvik"));
        if (row < 0)
            return;
        review.tvLines->setFocus();
        review.tvLines->selectRow(row);
        // The review's own question, answered once: a ModalAnswerer living now would take the
        // review itself for a dialog to close while the review reads again.
        QTimer::singleShot(0, [&question] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("RevokeConfirmation"))
                return;
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        QTest::mouseClick(review.btnRevoke, Qt::LeftButton);
        gone = shownRow(review.tvLines, key, QStringLiteral("Morvik")) < 0;
    });
    QVERIFY2(question.contains(key + QStringLiteral(" (Morvik)")), qPrintable(question));
    QVERIFY(gone);
}

bool tst_ReviewFaults::reviewShows(DomainWindow& window, const QString& key) {
    bool shows = false;
    inReview(window, [&](qmad::review::TfrmAccessReview& review) {
        shows = shownRow(review.tvLines, key, QStringLiteral("Morvik")) >= 0;
    });
    return shows;
}

int tst_ReviewFaults::rows(DomainWindow& window, const QString& key) {
    return window.server()
        .queryScalar(DomainWindow::kDatabase,
                     QStringLiteral("SELECT COUNT(*) FROM QUILLMORADACCESS WHERE "
                                    "ADUSERORGROUPNAME = '%1'")
                         .arg(key))
        .toInt();
}

void tst_ReviewFaults::failedSaveOfTheReviewsRevoke_data() {
    QTest::addColumn<bool>("retry");
    QTest::newRow("OK: the revoke is dropped") << false;
    QTest::newRow("space freed, Försök igen saves it") << true;
}

// bo's line is revoked in the review; the disk fills; Save fails and the engine ends the
// transaction. The message names the revoke; the main window and the review show what the
// database holds; after the space is back the session goes on normally.
void tst_ReviewFaults::failedSaveOfTheReviewsRevoke() {
    QFETCH(bool, retry);
    SmallFilesystem& disk = SmallFilesystem::instance();
    DomainWindow window;
    QVERIFY(openAndLogIn(window));
    TfrmQMADUserMain& w = window.w();
    const QString bo = keyOf("bo");
    selectAccount(window, QStringLiteral("bo: Bo Ek"));
    QVERIFY(w.dbReadOnly->isChecked());
    revokeInReview(window, bo);
    QVERIFY(!w.dbReadOnly->isChecked());  // the main window follows the review
    QCOMPARE(rows(window, bo), 1);        // waiting for Save
    QVERIFY(disk.fill());

    const qmad::testsupport::SeenDialog message = saveOnFullDisk(w, retry);
    const QString text = shown(message.text);
    QCOMPARE(message.objectName, QStringLiteral("LostTransactionMessage"));
    QVERIFY2(
        text.startsWith(QString::fromUtf8(qmad::rights::kWriteFailed) + QStringLiteral("\n\n")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("full")), qPrintable(text));
    QVERIFY2(text.contains(shown(QString::fromUtf8(qmad::rights::kTransactionLost)) + u'\n' + bo +
                           QStringLiteral(" (Morvik): borttagen rättighet\n")),
             qPrintable(text));
    QVERIFY(message.buttons.contains(QString::fromUtf8(qmad::rights::kRetryButton)));
    disk.free();

    // Both windows show the database; a transaction is open as after a Save.
    QVERIFY(w.DBGetUserADO->inTransaction());
    QCOMPARE(rows(window, bo), retry ? 0 : 1);
    QCOMPARE(w.dbReadOnly->isChecked(), !retry);
    QCOMPARE(reviewShows(window, bo), !retry);

    // Normal work from here: the review's revoke undone by Cancel, then saved by Save.
    const QString anna = keyOf("anna");
    revokeInReview(window, anna);
    QCOMPARE(window.answering([&] { QTest::mouseClick(w.BitBtn7, Qt::LeftButton); }).size(), 0);
    QCOMPARE(rows(window, anna), 1);
    QVERIFY(reviewShows(window, anna));
    revokeInReview(window, anna);
    QCOMPARE(window.answering([&] { QTest::mouseClick(w.BitBtn5, Qt::LeftButton); }).size(), 0);
    QCOMPARE(rows(window, anna), 0);
    QCOMPARE(rows(window, bo), retry ? 0 : 1);
}

int main(int argc, char** argv) {
    SmallFilesystem::prepare(8);  // before any thread starts
    QApplication app(argc, argv);
    tst_ReviewFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ReviewFaults.moc"
