// The rights area when the database fails from outside the program: a full filesystem (a
// small tmpfs of this process alone), a write-ahead log the file system no longer writes
// and another program holding the write lock.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "DBCheckBox.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "FaultyFolder.h"
#include "ModalAnswerer.h"
#include "OtherWriter.h"
#include "RightsChanges.h"
#include "RightsHandlers.h"
#include "RightsWindow.h"
#include "SmallFilesystem.h"
#include "TransactionRecovery.h"

using qmad::testsupport::FaultyFolder;
using qmad::testsupport::ModalAnswerer;
using qmad::testsupport::OtherWriter;

enum class Fault { FullDisk, UnwritableLog };
Q_DECLARE_METATYPE(Fault)

namespace {

const QList<RightsWindow::Entry> kEntries{{QStringLiteral("jdoe: John Doe"), AccountTagUser},
                                          {QStringLiteral("anna: Anna Berg"), AccountTagUser}};
const QString kJdoe = QStringLiteral("CLINIC\\jdoe");
const QString kAnna = QStringLiteral("CLINIC\\anna");
const QString kBob = QStringLiteral("CLINIC\\bob");

QStringList keysOf(const QList<QVariantList>& rows) {
    QStringList keys;
    for (const QVariantList& row : rows)
        keys << row.value(0).toString();
    return keys;
}

// Breaks the database's storage from outside the program, and mends it.
class StorageFault {
public:
    explicit StorageFault(Fault kind) {
        if (kind == Fault::UnwritableLog)
            log_ = std::make_unique<FaultyFolder>(QStringLiteral("-wal"));
    }
    // Why this fault cannot be made here; empty when it can.
    QString error() const { return log_ ? log_->error() : SmallFilesystem::instance().error(); }
    // Where the server's folder goes (empty: the small filesystem, the temporary folder).
    QString serverParent() const { return log_ ? log_->path() : QString(); }
    bool inject() { return log_ ? log_->failWrites() : SmallFilesystem::instance().fill(); }
    void lift() {
        if (log_)
            log_->allowWrites();
        else
            SmallFilesystem::instance().free();
    }
    // What the engine's error says.
    QString engineWords() const {
        return log_ ? QStringLiteral("disk I/O error") : QStringLiteral("full");
    }

private:
    std::unique_ptr<FaultyFolder> log_;
};

QString shown(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

}  // namespace

class RightsFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void failedSaveNamesWhatWasLost_data();
    void failedSaveNamesWhatWasLost();
    void refusedRevokeLeavesTheBoxChecked();
};

void RightsFaultsTest::initTestCase() {
    // Both faults live in the small filesystem's mount namespace.
    if (!SmallFilesystem::instance().error().isEmpty())
        QSKIP(qPrintable(SmallFilesystem::instance().error()));
}

void RightsFaultsTest::cleanup() {
    SmallFilesystem::instance().free();
}

void RightsFaultsTest::failedSaveNamesWhatWasLost_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("retry");
    QTest::newRow("full disk, OK: the changes are dropped") << Fault::FullDisk << false;
    QTest::newRow("full disk, space freed, Försök igen saves them") << Fault::FullDisk << true;
    QTest::newRow("unwritable log, OK: the changes are dropped") << Fault::UnwritableLog << false;
    QTest::newRow("unwritable log, mended, Försök igen saves them") << Fault::UnwritableLog << true;
}

// A revoke, the review's revoke, a switch change and a grant wait for Save; the disk fills,
// or the write-ahead log can no longer be written; Save fails and the engine ends the
// transaction. One message names all four; the window shows what the database holds; the
// session goes on normally.
void RightsFaultsTest::failedSaveNamesWhatWasLost() {
    QFETCH(Fault, fault);
    QFETCH(bool, retry);
    StorageFault storage(fault);
    if (!storage.error().isEmpty())
        QSKIP(qPrintable(storage.error()));
    RightsWindow rw(storage.serverParent());
    QVERIFY(rw.open(kEntries));
    rw.storeRow(kAnna, QStringLiteral("Ordinary"));
    rw.storeRow(kBob, QStringLiteral("Ordinary"));
    TfrmQMADUserMain& w = rw.w();
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());  // a transaction is open now
    qmad::review::ReviewLine bob;  // what the review's "Ta bort rättigheter..." runs
    bob.key = kBob;
    qmad::review::revokeLines(*w.DBGetUserADO, {bob});
    rw.select(1);
    QVERIFY(w.dbReadOnly->isChecked());
    QCOMPARE(rw.answering([&] { RightsWindow::press(w.dbReadOnly); }), QStringList());
    RightsWindow::press(w.DBCheckBox4);  // Use SingleSignOn: 0 -> 1
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("Ordinary"));
    QVERIFY(storage.inject());

    ModalAnswerer answer;
    if (retry) {
        answer.act([&storage](QWidget* dialog) {
            storage.lift();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnRetry")),
                              Qt::LeftButton);
        });
    } else {
        answer.pressOk();
    }
    rw.save();
    QCOMPARE(answer.unexpected(), 0);
    QCOMPARE(answer.seen().size(), 1);
    const auto message = answer.seen().first();
    QCOMPARE(message.objectName, QStringLiteral("LostTransactionMessage"));
    QVERIFY2(message.text.startsWith(failureText(qmad::rights::kWriteFailed)),
             qPrintable(message.text));
    QVERIFY2(message.text.contains(storage.engineWords()), qPrintable(message.text));
    const QString lost = shown(QString::fromUtf8(qmad::rights::kTransactionLost));
    // In the order the changes were made.
    const QStringList lostLines{
        "CLINIC\\bob (Morvik): borttagen rättighet", "CLINIC\\anna (Morvik): borttagen rättighet",
        "CLINIC\\jdoe (Morvik): ny rättighet", "Inställningen \"Use SingleSignOn\": på"};
    QVERIFY2(message.text.contains(lost + u'\n' + lostLines.join(u'\n') + QStringLiteral("\n\n")),
             qPrintable(message.text));
    QVERIFY(message.buttons.contains(QString::fromUtf8(qmad::rights::kRetryButton)));
    storage.lift();

    // The window shows the database, and a transaction is open as after a Save.
    QVERIFY(w.DBGetUserADO->inTransaction());
    QVERIFY(!w.DBGetUserADO->hasLostTransaction());
    if (retry) {
        QCOMPARE(keysOf(rw.rightsRows()), QStringList{kJdoe});
        QCOMPARE(rw.switchValue("USESINGLESIGNON"), QVariant(1));
    } else {
        QCOMPARE(keysOf(rw.rightsRows()), (QStringList{kAnna, kBob}));
        QCOMPARE(rw.switchValue("USESINGLESIGNON"), QVariant(0));
    }
    QCOMPARE(w.dbReadOnly->isChecked(), retry);  // jdoe is selected
    QCOMPARE(w.GroupBox4->isEnabled(), retry);
    QCOMPARE(w.DBCheckBox4->checkState(), retry ? Qt::Checked : Qt::Unchecked);
    QVERIFY(!w.QQUILLMORADACCESS->isPending());
    QVERIFY(!w.QUSESSO->isPending());

    // Normal work from here: Cancel, a grant and a plain Save, a revoke and Save.
    QCOMPARE(rw.answering([&] { rw.cancel(); }), QStringList());
    if (!retry) {
        RightsWindow::press(w.dbReadOnly);
        rw.chooseUserType(QStringLiteral("FTV"));
        QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
        QCOMPARE(keysOf(rw.rightsRows()), (QStringList{kAnna, kBob, kJdoe}));
    }
    rw.select(1);
    QCOMPARE(w.dbReadOnly->isChecked(), !retry);
    RightsWindow::press(w.dbReadOnly);  // anna: revoke, or grant after the retry's revoke
    if (retry)
        rw.chooseUserType(QStringLiteral("FTV"));
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    QCOMPARE(keysOf(rw.rightsRows()),
             retry ? (QStringList{kAnna, kJdoe}) : (QStringList{kBob, kJdoe}));
}

// Another program holds the write lock beyond the wait: the revoke is refused, and the box
// shows the row that is still there.
void RightsFaultsTest::refusedRevokeLeavesTheBoxChecked() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    rw.storeRow(kAnna, QStringLiteral("Ordinary"));
    TfrmQMADUserMain& w = rw.w();
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    rw.select(1);
    QVERIFY(w.dbReadOnly->isChecked());
    {
        // Another program holding the database's write lock for a while.
        OtherWriter other(rw.server().databasePath(RightsWindow::kDatabase), 7000, {},
                          OtherWriter::End::Rollback);
        QVERIFY(other.holdsLock());
        const QStringList messages = rw.answering([&] { RightsWindow::press(w.dbReadOnly); });
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(failureText(qmad::rights::kWriteFailed)),
                 qPrintable(messages.first()));
        QVERIFY2(messages.first().contains(QStringLiteral("locked")), qPrintable(messages.first()));
        QVERIFY(w.dbReadOnly->isChecked());
        QVERIFY(w.GroupBox4->isEnabled());
        QCOMPARE(w.QQUILLMORADACCESS->recordCount(), 1);
        QVERIFY(w.DBGetUserADO->inTransaction());
    }
    QCOMPARE(keysOf(rw.rightsRows()), QStringList{kAnna});
    // Once the other program is done the same revoke goes through and Save keeps it.
    QCOMPARE(rw.answering([&] { RightsWindow::press(w.dbReadOnly); }), QStringList());
    QVERIFY(!w.dbReadOnly->isChecked());
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    QCOMPARE(rw.rightsRows().size(), 0);
}

int main(int argc, char** argv) {
    SmallFilesystem::prepare(8);  // before any thread starts
    QApplication app(argc, argv);
    RightsFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rightsfaults.moc"
