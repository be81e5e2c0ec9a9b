// The rights lookup: which row the rights area shows for the selected entry and product.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DBCheckBox.h"
#include "DBComboBox.h"
#include "DbQuery.h"
#include "RightsHandlers.h"
#include "RightsWindow.h"

using qmad::rights::kGrantFailed;
using qmad::rights::kLookupFailed;
using Entries = QList<RightsWindow::Entry>;

class RightsLookupTest : public QObject {
    Q_OBJECT
private slots:
    void initialState();
    void accountKey_data();
    void accountKey();
    void editedDomainTextIsUsed();
    void lookupNeverWrites();
    void rowValuesShown();
    void productBeforeAnySelection();
    void productChangeShowsSameAccount();
    void pendingGrantDroppedByNewSelection();
    void emptySelectionIsSafe();
    void lookupFailure();
};

void RightsLookupTest::initialState() {
    RightsWindow rw;
    TfrmQMADUserMain& w = rw.start();
    QCOMPARE(w.QQUILLMORADACCESS->sql(),
             QStringList({"SELECT * FROM QUILLMORADACCESS", "WHERE ADUSERORGROUPNAME =:grpnamn"}));
    QVERIFY(rw.keyParam().isNull());
    QCOMPARE(w.ComboBox3->currentIndex(), -1);
    QCOMPARE(w.Label5->text(), QStringLiteral("(none)"));
    QVERIFY(!w.dbReadOnly->isEnabled());
    QVERIFY(!w.dbReadOnly->isChecked());
    QVERIFY(!w.GroupBox4->isEnabled());
    QVERIFY(!w.BitBtn4->isEnabled());
    QVERIFY(!w.BitBtn8->isEnabled());
}

void RightsLookupTest::accountKey_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("stored");

    QTest::newRow("user with a row")
        << "jdoe: John Doe" << int(AccountTagUser) << "CLINIC\\jdoe" << true;
    QTest::newRow("user without a row")
        << "jdoe: John Doe" << int(AccountTagUser) << "CLINIC\\jdoe" << false;
    QTest::newRow("group, upper-case key")
        << "STAFF: (Global Grupp)" << int(AccountTagGroup) << "CLINIC\\STAFF" << true;
    QTest::newRow("blanks trimmed, inner blank kept")
        << "  Anna Maria \t: Anna Maria Berg" << int(AccountTagUser) << "CLINIC\\Anna Maria"
        << true;
    QTest::newRow("user with empty full name")
        << "anna: " << int(AccountTagUser) << "CLINIC\\anna" << false;
    QTest::newRow("hint entry") << "Alla objekt i det anslutna Active Directoryt visas här"
                                << int(AccountTagHint) << "CLINIC\\" << false;
}

// The selected entry decides the key; the box shows whether its row exists; only a user
// entry opens the editors; a lookup never writes.
void RightsLookupTest::accountKey() {
    QFETCH(QString, text);
    QFETCH(int, tag);
    QFETCH(QString, key);
    QFETCH(bool, stored);

    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("other: Other"), AccountTagUser}, {text, tag}}));
    TfrmQMADUserMain& w = rw.w();
    if (stored) {
        rw.storeRow(key, QStringLiteral("System"));
    }
    const auto rowsBefore = rw.rightsRows();

    const QStringList messages = rw.answering([&] { rw.select(1); });
    QCOMPARE(messages, QStringList());
    QCOMPARE(rw.keyParam().toString(), key);
    QCOMPARE(w.Label5->text(), text);
    QVERIFY(w.dbReadOnly->isEnabled());
    QCOMPARE(w.dbReadOnly->isChecked(), stored);
    QCOMPARE(w.GroupBox4->isEnabled(), stored);
    QCOMPARE(w.BitBtn4->isEnabled(), tag == AccountTagUser);
    QCOMPARE(w.BitBtn8->isEnabled(), tag == AccountTagUser);
    QCOMPARE(w.DBComboBox1->currentText(), stored ? QStringLiteral("System") : QString());
    QVERIFY(!w.FLoadingRights);
    QCOMPARE(rw.rightsRows(), rowsBefore);
}

void RightsLookupTest::editedDomainTextIsUsed() {
    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("jdoe: John Doe"), AccountTagUser}}));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(QStringLiteral("clinic.local\\jdoe"), QStringLiteral("FTV"));
    w.Edit3->clear();
    QTest::keyClicks(w.Edit3, QStringLiteral("clinic.local"));
    rw.select(0);
    QCOMPARE(rw.keyParam().toString(), QStringLiteral("clinic.local\\jdoe"));
    QVERIFY(w.dbReadOnly->isChecked());
    QCOMPARE(w.DBComboBox1->currentText(), QStringLiteral("FTV"));
}

// The box follows each lookup with its handler blocked: rows are neither added nor deleted.
void RightsLookupTest::lookupNeverWrites() {
    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("jdoe: John Doe"), AccountTagUser},
                     {QStringLiteral("anna: Anna"), AccountTagUser}}));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(QStringLiteral("CLINIC\\jdoe"), QStringLiteral("System"));
    rw.storeRow(QStringLiteral("CLINIC\\anna"), QStringLiteral("FTV"), "F", "F",
                QStringLiteral("QUILLMORTS32ADACCESS"));
    const auto morvik = rw.rightsRows();
    const auto tessel = rw.rightsRows(QStringLiteral("QUILLMORTS32ADACCESS"));
    for (int row : {0, 1, 0}) {
        rw.select(row);
        QCOMPARE(w.dbReadOnly->isChecked(), row == 0);
        rw.chooseProduct(QStringLiteral("Tessel32"));
        QCOMPARE(w.dbReadOnly->isChecked(), row == 1);
        rw.chooseProduct(QStringLiteral("Morvik"));
    }
    rw.save();
    QCOMPARE(rw.rightsRows(), morvik);
    QCOMPARE(rw.rightsRows(QStringLiteral("QUILLMORTS32ADACCESS")), tessel);
}

// "T"/"F" in any case tick or clear; anything else or NULL shows greyed; the user-type list
// shows an item whatever its case, nothing for an unknown text.
void RightsLookupTest::rowValuesShown() {
    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("jdoe: John Doe"), AccountTagUser},
                     {QStringLiteral("anna: Anna"), AccountTagUser}}));
    TfrmQMADUserMain& w = rw.w();
    rw.server().exec(RightsWindow::kDatabase,
                     "INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, "
                     "QMSIGNRIGHTS, READONLYPRESENTATION, WRITEONLYPRESENTATION, "
                     "WRITEONLYDICOMDIR, READONLYDICOMDIR, DELETEDICOMDIR) VALUES "
                     "('CLINIC\\jdoe', 'security', 't', 'f', 'T', 'F', 'x', '', NULL)");
    rw.select(0);
    QCOMPARE(w.DBComboBox1->currentText(), QStringLiteral("Security"));
    QCOMPARE(w.DBCheckBox1->checkState(), Qt::Checked);
    QCOMPARE(w.DBCheckBox2->checkState(), Qt::Unchecked);
    QCOMPARE(w.DBCheckBox8->checkState(), Qt::Checked);
    QCOMPARE(w.DBCheckBox7->checkState(), Qt::Unchecked);
    QCOMPARE(w.DBCheckBox5->checkState(), Qt::PartiallyChecked);
    QCOMPARE(w.DBCheckBox6->checkState(), Qt::PartiallyChecked);
    QCOMPARE(w.DBCheckBox9->checkState(), Qt::PartiallyChecked);
    QCOMPARE(w.DBCheckBox12->checkState(), Qt::Unchecked);
    QVERIFY(!w.DBCheckBox12->isEnabled());

    rw.server().exec(RightsWindow::kDatabase, "UPDATE QUILLMORADACCESS SET QMUSERTYPE = 'Admin'");
    rw.select(1);
    rw.select(0);
    QVERIFY(w.dbReadOnly->isChecked());
    QCOMPARE(w.DBComboBox1->currentIndex(), -1);
}

void RightsLookupTest::productBeforeAnySelection() {
    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("jdoe: John Doe"), AccountTagUser}}));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(QStringLiteral("CLINIC\\jdoe"), QStringLiteral("System"), "F", "F",
                QStringLiteral("QUILLMORYVADACCESS"));
    const QStringList messages = rw.answering([&] { rw.chooseProduct(QStringLiteral("Ylva")); });
    QCOMPARE(messages, QStringList());
    QCOMPARE(w.ComboBox3->currentText(), QStringLiteral("Ylva"));
    QCOMPARE(w.QQUILLMORADACCESS->sql().first(),
             QStringLiteral("SELECT * FROM QUILLMORYVADACCESS"));
    QVERIFY(w.QQUILLMORADACCESS->isActive());
    QCOMPARE(w.QQUILLMORADACCESS->recordCount(), 0);
    QVERIFY(!w.dbReadOnly->isEnabled());
    QVERIFY(!w.dbReadOnly->isChecked());
    QVERIFY(!w.GroupBox4->isEnabled());

    rw.select(0);  // the lookup now reads the chosen product's table
    QVERIFY(w.dbReadOnly->isChecked());
}

// The same account's row in the other table, at once; the box and the field group follow it.
void RightsLookupTest::productChangeShowsSameAccount() {
    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("jdoe: John Doe"), AccountTagUser}}));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(QStringLiteral("CLINIC\\jdoe"), QStringLiteral("System"), "T", "F");
    rw.storeRow(QStringLiteral("CLINIC\\jdoe"), QStringLiteral("FTV"), "F", "T",
                QStringLiteral("QUILLMORYVADACCESS"));
    rw.chooseProduct(QStringLiteral("Morvik"));
    rw.select(0);
    QCOMPARE(w.DBComboBox1->currentText(), QStringLiteral("System"));
    QCOMPARE(w.DBCheckBox1->checkState(), Qt::Checked);

    rw.chooseProduct(QStringLiteral("Ylva"));
    QCOMPARE(w.DBComboBox1->currentText(), QStringLiteral("FTV"));
    QCOMPARE(w.DBCheckBox1->checkState(), Qt::Unchecked);
    QCOMPARE(w.DBCheckBox2->checkState(), Qt::Checked);
    QVERIFY(w.dbReadOnly->isChecked());
    QVERIFY(w.GroupBox4->isEnabled());

    rw.chooseProduct(QStringLiteral("Sten"));
    QCOMPARE(w.QQUILLMORADACCESS->recordCount(), 0);
    QCOMPARE(w.DBComboBox1->currentIndex(), -1);
    QVERIFY(!w.dbReadOnly->isChecked());
    QVERIFY(!w.GroupBox4->isEnabled());
    QCOMPARE(rw.rightsRows(QStringLiteral("QUILLMORSTENADACCESS")).size(), 0);

    // Ticking the box now grants in the shown table.
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("Ordinary"));
    rw.save();
    QCOMPARE(rw.rightsRows(QStringLiteral("QUILLMORSTENADACCESS")).size(), 1);
}

void RightsLookupTest::pendingGrantDroppedByNewSelection() {
    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("jdoe: John Doe"), AccountTagUser},
                     {QStringLiteral("STAFF: (Global Grupp)"), AccountTagGroup}}));
    TfrmQMADUserMain& w = rw.w();
    rw.select(0);
    RightsWindow::press(w.dbReadOnly);
    rw.chooseUserType(QStringLiteral("System"));
    rw.select(1);
    QVERIFY(!w.dbReadOnly->isChecked());
    rw.chooseProduct(QStringLiteral("Tessel32"));
    rw.save();
    QCOMPARE(rw.rightsRows().size(), 0);
    QCOMPARE(rw.rightsRows(QStringLiteral("QUILLMORTS32ADACCESS")).size(), 0);
}

// Losing the selection leaves nothing to edit and no editor to open.
void RightsLookupTest::emptySelectionIsSafe() {
    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("jdoe: John Doe"), AccountTagUser}}));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(QStringLiteral("CLINIC\\jdoe"), QStringLiteral("System"));
    rw.select(0);
    QVERIFY(w.BitBtn4->isEnabled());
    QVERIFY(w.GroupBox4->isEnabled());

    rw.deselect();
    QVERIFY(!w.dbReadOnly->isEnabled());
    QVERIFY(!w.dbReadOnly->isChecked());
    QVERIFY(!w.GroupBox4->isEnabled());
    QVERIFY(!w.BitBtn4->isEnabled());
    QVERIFY(!w.BitBtn8->isEnabled());
    QCOMPARE(w.Label5->text(), QStringLiteral("(none)"));
    QCOMPARE(w.DBComboBox1->currentIndex(), -1);
    QCOMPARE(rw.rightsRows().size(), 1);  // closing is no revoke

    rw.chooseProduct(QStringLiteral("Morvik"));  // no account: no row, box stays off
    QVERIFY(!w.dbReadOnly->isChecked());
    QVERIFY(!w.GroupBox4->isEnabled());
}

// A failing lookup says so, with the database's text; the box keeps its state.
void RightsLookupTest::lookupFailure() {
    RightsWindow rw;
    QVERIFY(rw.open({{QStringLiteral("jdoe: John Doe"), AccountTagUser},
                     {QStringLiteral("anna: Anna"), AccountTagUser}}));
    TfrmQMADUserMain& w = rw.w();
    rw.storeRow(QStringLiteral("CLINIC\\jdoe"), QStringLiteral("System"));
    rw.select(0);
    QVERIFY(w.dbReadOnly->isChecked());
    rw.server().exec(RightsWindow::kDatabase, QStringLiteral("DROP TABLE QUILLMORADACCESS"));

    const QStringList messages = rw.answering([&] { rw.select(1); });
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(failureText(kLookupFailed)), qPrintable(messages.first()));
    QVERIFY(messages.first().size() > failureText(kLookupFailed).size());
    QCOMPARE(w.Label5->text(), QStringLiteral("anna: Anna"));
    QVERIFY(w.dbReadOnly->isChecked());
    QVERIFY(w.GroupBox4->isEnabled());
    QVERIFY(!w.FLoadingRights);

    // The query is closed now: clearing the box finds no row, ticking it cannot start one,
    // and the refused grant leaves the box showing no row.
    QCOMPARE(rw.answering([&] { RightsWindow::press(w.dbReadOnly); }), QStringList());
    QVERIFY(!w.GroupBox4->isEnabled());
    const QStringList grant = rw.answering([&] { RightsWindow::press(w.dbReadOnly); });
    QCOMPARE(grant.size(), 1);
    QVERIFY2(grant.first().startsWith(failureText(kGrantFailed)), qPrintable(grant.first()));
    QVERIFY(!w.dbReadOnly->isChecked());
    QVERIFY(!w.GroupBox4->isEnabled());
    QVERIFY(!w.QQUILLMORADACCESS->isPending());
}

QTEST_MAIN(RightsLookupTest)
#include "tst_rightslookup.moc"
