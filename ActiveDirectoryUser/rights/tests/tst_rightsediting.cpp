// Granting, editing, revoking, Save and Cancel in the rights area, with the switches and the
// connection's transaction.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DBCheckBox.h"
#include "DBComboBox.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "RightsHandlers.h"
#include "RightsWindow.h"
#include "StatementRecorder.h"

using qmad::rights::kUserTypeMissing;
using qmad::rights::kWriteFailed;
using Row = QVariantList;

namespace {

// The key that selecting row 0 is expected to match, because storing a row under it makes the box
// checked after select(0).
const QString kKey = QStringLiteral("CLINIC\\jdoe");
const QList<RightsWindow::Entry> kEntries{{QStringLiteral("jdoe: John Doe"), AccountTagUser},
                                          {QStringLiteral("anna: Anna Berg"), AccountTagUser}};

// A stored row as rightsRows() reads it: key, type, write, sign, then the seven permission
// columns in table order.
Row row(const QString& type, const QString& write, const QString& sign,
        const QVariantList& permissions = QVariantList(7)) {
    // QVariantList(7) holds seven invalid QVariants, which compare equal to NULL columns as
    // rightsRows() reports them.
    return Row{kKey, type, write, sign} + permissions;
}

// findChild looks the box up by objectName and returns null when no box of that name exists.
qmad::db::DBCheckBox* boxNamed(TfrmQMADUserMain& w, const QString& name) {
    return w.findChild<qmad::db::DBCheckBox*>(name);
}

}  // namespace

// Each slot builds its own RightsWindow and so runs on a fresh server and database.
class RightsEditingTest : public QObject {
    Q_OBJECT
private slots:
    void grantAndSave_data();
    void grantAndSave();
    void saveWithoutUserTypeWritesNothing();
    void editStoredRow();
    void cancelRestoresChangedRow();
    void revokeBeforeFirstSaveIsFinal();
    void cancelAfterRevokeBringsRowBack();
    void saveAfterRevokeCommitsIt();
    void cancelAfterGrantDropsIt();
    void clearingBoxDropsPendingGrant();
    void switchThenSaveOrCancel_data();
    void switchThenSaveOrCancel();
    void switchSavedTwiceInOneSession_data();
    void switchSavedTwiceInOneSession();
    void saveWithNothingPendingCommitsAndBegins();
    void failedWriteKeepsRowPending();
    void saveAndCancelWithoutConnection();
    void enterSavesEscCancels();
};

void RightsEditingTest::grantAndSave_data() {
    QTest::addColumn<QStringList>("clicks");  // boxes pressed, in order (a box may repeat)
    QTest::addColumn<Row>("expected");

    // An invalid QVariant here matches a NULL permission column.
    const QVariant null;
    QTest::newRow("write right, sign right never set")
        << QStringList{"DBCheckBox1"} << row("Ordinary", "T", "F");
    // The write box starts PartiallyChecked, yet an untouched write or sign right is stored as
    // "F", never NULL.
    QTest::newRow("write right never set gets F too") << QStringList{} << row("Ordinary", "F", "F");
    QTest::newRow("sign right set")
        << QStringList{"DBCheckBox1", "DBCheckBox2"} << row("Ordinary", "T", "T");
    // One press stores "T" and a second press stores "F": DBCheckBox8 fills column 0, DBCheckBox9
    // (pressed twice) column 4 and DBCheckBox11 column 5, while unpressed columns stay NULL.
    QTest::newRow("permissions clicked once or twice")
        << QStringList{"DBCheckBox1", "DBCheckBox8", "DBCheckBox9", "DBCheckBox9", "DBCheckBox11"}
        << row("Ordinary", "T", "F", {"T", null, null, null, "F", "T", null});
    QTest::newRow("every permission")
        << QStringList{"DBCheckBox8", "DBCheckBox7",  "DBCheckBox5", "DBCheckBox6",
                       "DBCheckBox9", "DBCheckBox11", "DBCheckBox10"}
        << row("Ordinary", "F", "F", {"T", "T", "T", "T", "T", "T", "T"});
}

// Grant + user type + the boxes clicked + Save: exactly that row, the rest NULL.
void RightsEditingTest::grantAndSave() {
    QFETCH(QStringList, clicks);
    QFETCH(Row, expected);

    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.select(0);
    // The field group stays disabled until the grant box is checked.
    QVERIFY(!w.GroupBox4->isEnabled());
    // Pressing the grant box puts the rights data set into Insert with nothing yet written.
    RightsWindow::press(w.dbReadOnly);
    QVERIFY(w.dbReadOnly->isChecked());
    QVERIFY(w.GroupBox4->isEnabled());
    QCOMPARE(w.QQUILLMORADACCESS->state(), qmad::db::DataSetState::Insert);
    QCOMPARE(w.DBCheckBox1->checkState(), Qt::PartiallyChecked);
    QCOMPARE(rw.rightsRows().size(), 0);  // a grant waits for Save

    rw.chooseUserType(QStringLiteral("Ordinary"));
    for (const QString& name : clicks) {
        RightsWindow::press(boxNamed(w, name));
    }
    // open() leaves no transaction, so this Save is the session's first.
    QVERIFY(!w.DBGetUserADO->inTransaction());
    const QStringList messages = rw.answering([&] { rw.save(); });
    QCOMPARE(messages, QStringList());
    QCOMPARE(rw.rightsRows(), QList<Row>{expected});
    // Save ends in a new transaction and shows the stored row.
    QVERIFY(w.DBGetUserADO->inTransaction());
    QCOMPARE(w.QQUILLMORADACCESS->state(), qmad::db::DataSetState::Browse);
    QCOMPARE(w.QQUILLMORADACCESS->recordCount(), 1);
    QVERIFY(w.dbReadOnly->isChecked());
    QCOMPARE(w.DBComboBox1->currentText(), QStringLiteral("Ordinary"));
}

// No user type: the message alone, focus on the list, nothing written (switches neither),
// no commit and no new transaction; everything stays pending.
void RightsEditingTest::saveWithoutUserTypeWritesNothing() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // The single sign-on switch is stored as 0 at first; DBCheckBox4 changes it.
    QCOMPARE(rw.switchValue("USESINGLESIGNON"), QVariant(0));
    RightsWindow::press(w.DBCheckBox4);
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    RightsWindow::press(w.DBCheckBox1);
    // The recorder starts here, so an empty list below shows that the failed Save sent no
    // statement at all.
    qmad::testsupport::StatementRecorder recorder(w.DBGetUserADO);

    const QStringList messages = rw.answering([&] { rw.save(); });
    QCOMPARE(messages, QStringList{QString::fromUtf8(kUserTypeMissing)});
    // The failed Save moves focus to the user-type list.
    QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.DBComboBox1));
    QCOMPARE(recorder.statements(), QStringList());
    QCOMPARE(rw.rightsRows().size(), 0);
    QCOMPARE(rw.switchValue("USESINGLESIGNON"), QVariant(0));
    QVERIFY(!w.DBGetUserADO->inTransaction());
    QCOMPARE(w.QQUILLMORADACCESS->state(), qmad::db::DataSetState::Insert);
    // The switch's change stays pending alongside the rights row.
    QVERIFY(w.QUSESSO->isPending());

    // Choosing a type then saves both.
    rw.chooseUserType(QStringLiteral("FTV"));
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    QCOMPARE(rw.rightsRows(), QList<Row>{row("FTV", "T", "F")});
    QCOMPARE(rw.switchValue("USESINGLESIGNON"), QVariant(1));
}

void RightsEditingTest::editStoredRow() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // Written straight to the table before select(0), so selecting loads it as a stored row.
    rw.storeRow(kKey, QStringLiteral("System"), "T", "F");
    rw.select(0);
    rw.chooseUserType(QStringLiteral("Security"));
    RightsWindow::press(w.DBCheckBox1);
    RightsWindow::press(w.DBCheckBox2);
    // Because the row exists, the presses put the data set into Edit rather than Insert, and each
    // press flips the stored value: write "T" becomes "F", sign "F" becomes "T".
    QCOMPARE(w.QQUILLMORADACCESS->state(), qmad::db::DataSetState::Edit);
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    QCOMPARE(rw.rightsRows(), QList<Row>{row("Security", "F", "T")});
}

void RightsEditingTest::cancelRestoresChangedRow() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(kKey, QStringLiteral("System"), "T", "F");
    rw.select(0);
    rw.chooseUserType(QStringLiteral("FTV"));
    RightsWindow::press(w.DBCheckBox1);
    // Cancel rolls back the unsaved edits and returns no message.
    QCOMPARE(rw.answering([&] { rw.cancel(); }), QStringList());
    QCOMPARE(w.DBComboBox1->currentText(), QStringLiteral("System"));
    QCOMPARE(w.DBCheckBox1->checkState(), Qt::Checked);
    QVERIFY(w.dbReadOnly->isChecked());
    // A Save after Cancel stores nothing new, so the row keeps its original values.
    rw.save();
    QCOMPARE(rw.rightsRows(), QList<Row>{row("System", "T", "F")});
}

// Before the first Save or Cancel no transaction is open: the delete is final at once.
void RightsEditingTest::revokeBeforeFirstSaveIsFinal() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // storeRow's defaults store "F" for both write and sign.
    rw.storeRow(kKey, QStringLiteral("System"));
    rw.select(0);
    QVERIFY(!w.DBGetUserADO->inTransaction());

    // Unchecking a stored grant asks no question; the delete runs at once.
    const QStringList messages = rw.answering([&] { RightsWindow::press(w.dbReadOnly); });
    QCOMPARE(messages, QStringList());  // no question
    QCOMPARE(rw.rightsRows().size(), 0);
    QVERIFY(!w.GroupBox4->isEnabled());
    // The data set stays open with zero records instead of closing.
    QVERIFY(w.QQUILLMORADACCESS->isActive());
    QCOMPARE(w.QQUILLMORADACCESS->recordCount(), 0);

    // With no transaction around the delete, Cancel cannot restore the row.
    rw.cancel();
    QCOMPARE(rw.rightsRows().size(), 0);
    QVERIFY(!w.dbReadOnly->isChecked());
}

// After a Save the delete stays in the open transaction: Cancel brings the row back, and the
// box and the fields show it again.
void RightsEditingTest::cancelAfterRevokeBringsRowBack() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(kKey, QStringLiteral("System"), "T", "F");
    // Nothing is pending, so this Save only leaves a transaction open for what follows.
    rw.save();
    QVERIFY(w.DBGetUserADO->inTransaction());
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    // After the revoke the data set is empty and the user-type list shows no entry.
    QCOMPARE(w.QQUILLMORADACCESS->recordCount(), 0);
    QCOMPARE(w.DBComboBox1->currentIndex(), -1);

    QCOMPARE(rw.answering([&] { rw.cancel(); }), QStringList());
    // The rollback restores the row, and Cancel opens a new transaction as Save does.
    QCOMPARE(rw.rightsRows(), QList<Row>{row("System", "T", "F")});
    QVERIFY(w.DBGetUserADO->inTransaction());
    QVERIFY(w.dbReadOnly->isChecked());
    QVERIFY(w.GroupBox4->isEnabled());
    QCOMPARE(w.DBComboBox1->currentText(), QStringLiteral("System"));
}

void RightsEditingTest::saveAfterRevokeCommitsIt() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(kKey, QStringLiteral("System"));
    rw.save();
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    // This Save commits the delete, so the following Cancel has nothing left to roll back.
    rw.save();
    rw.cancel();
    QCOMPARE(rw.rightsRows().size(), 0);
    QVERIFY(!w.dbReadOnly->isChecked());
}

// Cancel drops the new row; the box and the field group follow the (absent) row.
void RightsEditingTest::cancelAfterGrantDropsIt() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    RightsWindow::press(w.DBCheckBox1);
    QCOMPARE(rw.answering([&] { rw.cancel(); }), QStringList());
    QVERIFY(!w.QQUILLMORADACCESS->isPending());
    QVERIFY(!w.dbReadOnly->isChecked());
    QVERIFY(!w.GroupBox4->isEnabled());
    // Cancel also leaves a new transaction open.
    QVERIFY(w.DBGetUserADO->inTransaction());
    // Saving after Cancel confirms that the dropped grant is not written.
    rw.save();
    QCOMPARE(rw.rightsRows().size(), 0);
}

void RightsEditingTest::clearingBoxDropsPendingGrant() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    // Unchecking the box before Save drops the pending insert without asking.
    const QStringList messages = rw.answering([&] { RightsWindow::press(w.dbReadOnly); });
    QCOMPARE(messages, QStringList());
    QVERIFY(!w.QQUILLMORADACCESS->isPending());
    QVERIFY(!w.GroupBox4->isEnabled());
    rw.save();
    QCOMPARE(rw.rightsRows().size(), 0);
}

// before and after hold the switch's COUNTER; an invalid QVariant means its FIELDCOUNTERS row is
// missing.
void RightsEditingTest::switchThenSaveOrCancel_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");

    // DBCheckBox4 drives USESINGLESIGNON, DBCheckBox3 drives ACTIVATED and DBCheckBox14 drives
    // USEDNSDOMAINNAME; a missing row becomes 1 on Save and stays missing on Cancel.
    QTest::newRow("stored off, Save") << "DBCheckBox4"
                                      << "USESINGLESIGNON" << true << QVariant(0) << QVariant(1);
    QTest::newRow("stored on, Save") << "DBCheckBox3"
                                     << "ACTIVATED" << true << QVariant(1) << QVariant(0);
    QTest::newRow("missing, Save inserts")
        << "DBCheckBox14"
        << "USEDNSDOMAINNAME" << true << QVariant() << QVariant(1);
    QTest::newRow("stored off, Cancel") << "DBCheckBox4"
                                        << "USESINGLESIGNON" << false << QVariant(0) << QVariant(0);
    QTest::newRow("missing, Cancel") << "DBCheckBox14"
                                     << "USEDNSDOMAINNAME" << false << QVariant() << QVariant();
}

void RightsEditingTest::switchThenSaveOrCancel() {
    QFETCH(QString, box);
    QFETCH(QString, fieldName);
    QFETCH(bool, save);
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);

    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    QCOMPARE(rw.switchValue(fieldName), before);
    RightsWindow::press(boxNamed(w, box));
    const QStringList messages = rw.answering([&] { save ? rw.save() : rw.cancel(); });
    QCOMPARE(messages, QStringList());
    QCOMPARE(rw.switchValue(fieldName), after);
    // After either Save or Cancel no switch data set keeps a pending change.
    QVERIFY(!w.QUSEAD->isPending() && !w.QUSESSO->isPending() && !w.QUSEDOMAIN->isPending() &&
            !w.QUSEDNSDEFAULT->isPending());
    // The box follows the stored value: PartiallyChecked for a missing row, Checked for 1,
    // Unchecked otherwise; for example, "missing, Cancel" stays PartiallyChecked.
    QCOMPARE(boxNamed(w, box)->checkState(), after.isNull()       ? Qt::PartiallyChecked
                                             : after.toInt() == 1 ? Qt::Checked
                                                                  : Qt::Unchecked);
}

// Nothing pending: no statement of the rights, only the commit (with the history row the
// revoke left for it) and a new transaction.
void RightsEditingTest::saveWithNothingPendingCommitsAndBegins() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(kKey, QStringLiteral("System"));
    rw.save();
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);    // a delete inside the transaction
    QCOMPARE(rw.rightsRows().size(), 1);  // others still see the row

    // The recorder starts after the delete, so that DELETE is not counted; the Save itself should
    // send only the history INSERT before committing.
    qmad::testsupport::StatementRecorder recorder(w.DBGetUserADO);
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    const QStringList inserts = recorder.matching(QStringLiteral("INSERT"));
    QCOMPARE(inserts.size(), 1);
    QVERIFY2(inserts.first().startsWith(QStringLiteral("INSERT INTO QMADCHANGEHISTORY")),
             qPrintable(inserts.first()));
    QCOMPARE(recorder.matching(QStringLiteral("UPDATE")), QStringList());
    QCOMPARE(recorder.matching(QStringLiteral("DELETE")), QStringList());
    QCOMPARE(rw.rightsRows().size(), 0);  // committed
    QVERIFY(w.DBGetUserADO->inTransaction());
}

// A refused row: the message with the database's text, the row still pending (a later Save
// writes it), the transaction neither committed nor renewed.
void RightsEditingTest::failedWriteKeepsRowPending() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    // Created through the server itself, outside the window's connection; the SQLite trigger makes
    // every insert into the rights table fail with this text.
    rw.server().exec(RightsWindow::kDatabase,
                     QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON QUILLMORADACCESS "
                                    "BEGIN SELECT RAISE(ABORT, 'row refused by test'); END"));
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    RightsWindow::press(w.DBCheckBox1);

    const QStringList messages = rw.answering([&] { rw.save(); });
    QCOMPARE(messages.size(), 1);
    // failureText gives the sentence followed by an empty line, so startsWith checks the sentence
    // and contains checks the engine's error text.
    QVERIFY2(messages.first().startsWith(failureText(kWriteFailed)), qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(QStringLiteral("row refused by test")),
             qPrintable(messages.first()));
    // The row stays in Insert, and since nothing was committed no new transaction was begun.
    QCOMPARE(w.QQUILLMORADACCESS->state(), qmad::db::DataSetState::Insert);
    QVERIFY(w.dbReadOnly->isChecked());
    QVERIFY(!w.DBGetUserADO->inTransaction());
    QCOMPARE(rw.rightsRows().size(), 0);

    // With the trigger gone, the same pending row is written by a plain second Save.
    rw.server().exec(RightsWindow::kDatabase, QStringLiteral("DROP TRIGGER refuse"));
    QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
    QCOMPARE(rw.rightsRows(), QList<Row>{row("System", "T", "F")});
}

// Before any connection there is nothing to write and no transaction to begin.
void RightsEditingTest::saveAndCancelWithoutConnection() {
    RightsWindow rw;
    // start() only builds the window, so there is no connection.
    rw.start();
    // Save and Cancel each show one kWriteFailed message.
    for (bool save : {true, false}) {
        const QStringList messages = rw.answering([&] { save ? rw.save() : rw.cancel(); });
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(failureText(kWriteFailed)),
                 qPrintable(messages.first()));
    }
}

// Enter in a single-line field presses Save, Esc presses Cancel.
void RightsEditingTest::enterSavesEscCancels() {
    RightsWindow rw;
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    // Edit4 is a single-line field; Escape there reaches Cancel.
    w.Edit4->setFocus();
    QCOMPARE(rw.answering([&] { QTest::keyClick(w.Edit4, Qt::Key_Escape); }), QStringList());
    QVERIFY(!w.QQUILLMORADACCESS->isPending());
    // The Cancel from Escape left a new transaction open, as the Cancel button does.
    QVERIFY(w.DBGetUserADO->inTransaction());

    // A second grant on the still-selected row 0.
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    w.Edit3->setFocus();
    QCOMPARE(rw.answering([&] { QTest::keyClick(w.Edit3, Qt::Key_Return); }), QStringList());
    // No box was pressed, so write and sign are stored as "F".
    QCOMPARE(rw.rightsRows(), QList<Row>{row("System", "F", "F")});  // saved and committed
}

// QTEST_MAIN defines main, which builds a QApplication and runs every private slot of
// RightsEditingTest, including the two defined below; each _data slot feeds the test of the same
// name.
QTEST_MAIN(RightsEditingTest)
// A row the first Save inserted is changed by the next one: the data set holds it as
// stored, also where the table numbers its rows itself.
void RightsEditingTest::switchSavedTwiceInOneSession_data() {
    // false keeps the table that open() finds; true rebuilds FIELDCOUNTERS with an ID column the
    // table numbers itself.
    QTest::addColumn<bool>("identityKey");
    QTest::newRow("key of table and field name") << false;
    QTest::newRow("identity key") << true;
}

void RightsEditingTest::switchSavedTwiceInOneSession() {
    QFETCH(bool, identityKey);
    RightsWindow rw;
    if (identityKey) {
        // A separate connection that is used before rw.open(), so the window opens on the rebuilt
        // table.
        qmad::db::DbConnection connection;
        connection.setConnectionString(rw.server().connectionString(RightsWindow::kDatabase));
        connection.open();
        qmad::db::DbQuery ddl(&connection, QStringLiteral("QDDL"));
        ddl.setSql({QStringLiteral("DROP TABLE FIELDCOUNTERS")});
        ddl.execSQL();
        // The key becomes the IDENTITY column ID instead of the table and field names.
        ddl.setSql({QStringLiteral("CREATE TABLE FIELDCOUNTERS ("),
                    QStringLiteral("\tID int IDENTITY(1,1) NOT NULL,"),
                    QStringLiteral("\tTABLENAME varchar(50) NOT NULL,"),
                    QStringLiteral("\tFIELDNAME varchar(50) NOT NULL,"),
                    QStringLiteral("\tCOUNTER int NULL,"),
                    QStringLiteral("\tCONSTRAINT PK_FIELDCOUNTERS PRIMARY KEY CLUSTERED (ID))")});
        ddl.execSQL();
    }
    QVERIFY(rw.open(kEntries));
    TfrmQMADUserMain& w = rw.w();
    QCOMPARE(rw.switchValue("USEDNSDOMAINNAME"), QVariant());
    // The switch starts missing, so the first Save inserts 1, the second changes it to 0 and the
    // third back to 1.
    const QList<QVariant> expected{1, 0, 1};
    for (const QVariant& value : expected) {
        RightsWindow::press(w.DBCheckBox14);
        // Only on the middle pass is a grant for row 0 saved together with the switch.
        if (value.toInt() == 0) {
            // A rights row saved together with the switch is kept as well.
            rw.select(0);
            RightsWindow::press(w.dbReadOnly);
            rw.chooseUserType(QStringLiteral("System"));
        }
        QCOMPARE(rw.answering([&] { rw.save(); }), QStringList());
        QCOMPARE(rw.switchValue("USEDNSDOMAINNAME"), value);
        QVERIFY(!w.QUSEDNSDEFAULT->isPending());
    }
    // The grant from the middle pass survives the third Save, and a single FIELDCOUNTERS row shows
    // the later Saves updated the row the first one inserted instead of adding another.
    QCOMPARE(rw.rightsRows().size(), 1);
    QCOMPARE(rw.server()
                 .queryScalar(RightsWindow::kDatabase,
                              "SELECT COUNT(*) FROM FIELDCOUNTERS WHERE FIELDNAME = "
                              "'USEDNSDOMAINNAME'")
                 .toInt(),
             1);
}

#include "tst_rightsediting.moc"
