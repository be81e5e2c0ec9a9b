/*
 * Qt Test suite for DBComboBox and DBLookupCombo bound through a DataSource to a DbQuery on a
 * fresh SQLite database for each test. DBComboBox has a fixed item list and reads and writes the
 * item text of a VARCHAR column, matching it without regard to case. DBLookupCombo fills its list
 * from a second query (VGTYP), shows the description column, and stores the key column in the
 * bound row. The bind helpers create their tables themselves, so each test calls at most one of
 * them. Selections are made through the popup, as a user would make them.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "DBComboBox.h"
#include "DBLookupCombo.h"
#include "DataSource.h"
#include "SqliteTestDatabase.h"

using qmad::db::DataSetState;
using qmad::db::DataSource;
using qmad::db::DBComboBox;
using qmad::db::DBLookupCombo;
using qmad::db::DbQuery;

class TestDBCombos : public QObject {
    Q_OBJECT

private:
    // Recreated by init for every test, so the CREATE TABLE statements in the bind helpers never
    // meet an existing table.
    std::unique_ptr<SqliteTestDatabase> db;

    // Picks an item the way a user does: open the list, click the row.
    static void pick(QComboBox& box, int row) {
        // QTRY_VERIFY keeps the event loop running until the popup is shown, and later until it
        // has closed. This ensures the click is handled and the choice is processed before the
        // test checks it.
        box.showPopup();
        QAbstractItemView* view = box.view();
        QTRY_VERIFY(view->isVisible());
        // Uses the box's model column, so the click lands on the shown text even when the model
        // has more than one column.
        const QRect rect = view->visualRect(view->model()->index(row, box.modelColumn()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY(!view->isVisible());
    }

    // Destroyed in reverse order (box, source, query), so nothing outlives what it points at.
    struct UserType {
        std::unique_ptr<DbQuery> query;
        DataSource source;
        DBComboBox box;
    };

    // Creates the RIGHTS table, so it can run only once per test. sqlValue is an SQL literal, and
    // an empty one leaves the table without rows.
    std::unique_ptr<UserType> bindUserType(const QString& sqlValue) {
        db->exec(
            {"CREATE TABLE RIGHTS (ADUSERORGROUPNAME VARCHAR(255) PRIMARY KEY, "
             "QMUSERTYPE VARCHAR(20))"});
        if (!sqlValue.isEmpty())
            db->exec({"INSERT INTO RIGHTS VALUES ('DOM\\anna', " + sqlValue + ")"});
        auto u = std::make_unique<UserType>();
        u->query = db->query({"SELECT * FROM RIGHTS"});
        u->query->open();
        // The items exist before the data source is set, so the row's value can be matched against
        // them when the binding is made.
        u->box.addItems({"System", "Ordinary", "FTV", "Security"});
        u->source.setQuery(u->query.get());
        u->box.setDataSource(&u->source);
        u->box.setDataField("QMUSERTYPE");
        // Shown because pick opens a popup, which needs a visible box.
        u->box.show();
        return u;
    }

    struct Caretaker {
        std::unique_ptr<DbQuery> types;
        std::unique_ptr<DbQuery> query;
        DataSource source;
        DBLookupCombo box;
    };

    // VGTYP holds keys 1 to 3 ordered by TYP, so list row i stands for key i + 1. sqlType becomes
    // the caretaker's TYP literal.
    std::unique_ptr<Caretaker> bindCaretakerType(const QString& sqlType) {
        db->exec({"CREATE TABLE VGTYP (TYP INTEGER PRIMARY KEY, TYPBESKRIVNING VARCHAR(30))"});
        db->exec({"INSERT INTO VGTYP VALUES (1, 'Läkare')"});
        db->exec({"INSERT INTO VGTYP VALUES (2, 'Sjuksköterska')"});
        db->exec({"INSERT INTO VGTYP VALUES (3, 'Övrig personal')"});
        db->exec(
            {"CREATE TABLE VARDGIVARE (VARDGIVARENR INTEGER PRIMARY KEY, "
             "VARDGIVARE VARCHAR(60), TYP INTEGER)"});
        db->exec({"INSERT INTO VARDGIVARE VALUES (7, 'Anna Berg', " + sqlType + ")"});
        auto c = std::make_unique<Caretaker>();
        c->types = db->query({"SELECT * FROM VGTYP ORDER BY TYP"});
        c->query = db->query({"SELECT * FROM VARDGIVARE"});
        c->query->open();
        c->source.setQuery(c->query.get());
        c->box.setDataSource(&c->source);
        c->box.setDataField("TYP");
        c->box.setLookupQuery(c->types.get());
        c->box.setLookupKeyField("TYP");
        c->box.setLookupListField("TYPBESKRIVNING");
        // Opened only after the box is bound, so the list is filled by the box following its
        // lookup query's opening.
        c->types->open();
        c->box.show();
        return c;
    }

private slots:
    void init() { db = std::make_unique<SqliteTestDatabase>(); }
    void cleanup() { db.reset(); }

    // Only a whole-text match counts, ignoring case: 'Sys' is not matched by "System". NULL,
    // empty, unknown and missing rows all leave no item selected, and showing the row must not
    // start an edit.
    void comboShowsMatchingItem_data() {
        QTest::addColumn<QString>("sqlValue");
        QTest::addColumn<int>("index");
        QTest::newRow("System") << "'System'" << 0;
        QTest::newRow("case ignored") << "'oRDINARY'" << 1;
        QTest::newRow("FTV") << "'FTV'" << 2;
        QTest::newRow("Security") << "'Security'" << 3;
        QTest::newRow("NULL") << "NULL" << -1;
        QTest::newRow("empty") << "''" << -1;
        QTest::newRow("unknown") << "'Admin'" << -1;
        QTest::newRow("prefix of an item") << "'Sys'" << -1;
        QTest::newRow("no row") << "" << -1;
    }
    void comboShowsMatchingItem() {
        QFETCH(QString, sqlValue);
        QFETCH(int, index);
        auto u = bindUserType(sqlValue);
        QCOMPARE(u->box.currentIndex(), index);
        QCOMPARE(u->query->state(), DataSetState::Browse);
    }

    // 'Admin' matches no item, so nothing is selected. Picking row 2 starts an edit and writes
    // "FTV". The Down key then moves to row 3 and writes "Security", which the post stores.
    void comboChoiceWritesItemText() {
        auto u = bindUserType("'Admin'");
        QCOMPARE(u->box.currentIndex(), -1);
        pick(u->box, 2);
        QCOMPARE(u->query->state(), DataSetState::Edit);
        QCOMPARE(u->query->fieldByName("QMUSERTYPE").asString(), QString("FTV"));
        QCOMPARE(u->box.currentIndex(), 2);
        QTest::keyClick(&u->box, Qt::Key_Down);
        QCOMPARE(u->query->fieldByName("QMUSERTYPE").asString(), QString("Security"));
        u->query->post();
        QCOMPARE(db->scalar("SELECT QMUSERTYPE FROM RIGHTS").toString(), QString("Security"));
    }

    // Cancel restores the stored "Ordinary" at index 1, and close clears the selection. A pick on
    // the closed query is undone, and the query stays Inactive.
    void comboFollowsCancelAndClose() {
        auto u = bindUserType("'Ordinary'");
        pick(u->box, 0);
        QCOMPARE(u->box.currentIndex(), 0);
        u->query->cancel();
        QCOMPARE(u->box.currentIndex(), 1);
        u->query->close();
        QCOMPARE(u->box.currentIndex(), -1);
        pick(u->box, 3);  // nothing to edit: the choice does not stick
        QCOMPARE(u->box.currentIndex(), -1);
        QCOMPARE(u->query->state(), DataSetState::Inactive);
    }

    // On a query with no rows, a choice starts an insert and writes the chosen item's text into
    // the new row.
    void comboOnEmptyQueryStartsNewRow() {
        auto u = bindUserType("");
        pick(u->box, 1);
        QCOMPARE(u->query->state(), DataSetState::Insert);
        QCOMPARE(u->query->fieldByName("QMUSERTYPE").asString(), QString("Ordinary"));
    }

    // The shown text is the description whose key equals the row's TYP. A NULL or unknown key
    // shows empty text while the list keeps all three entries.
    void lookupShowsDescriptionOfKey_data() {
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("shown");
        QTest::newRow("type 2") << "2"
                                << "Sjuksköterska";
        QTest::newRow("type 3") << "3"
                                << "Övrig personal";
        QTest::newRow("NULL") << "NULL"
                              << "";
        QTest::newRow("unknown type") << "9"
                                      << "";
    }
    void lookupShowsDescriptionOfKey() {
        QFETCH(QString, sqlType);
        QFETCH(QString, shown);
        auto c = bindCaretakerType(sqlType);
        QCOMPARE(c->box.count(), 3);
        QCOMPARE(c->box.currentText(), shown);
        QCOMPARE(c->query->state(), DataSetState::Browse);
    }

    // Row 0 stores key 1 and shows its description. Row 2 then stores key 3, which the post writes
    // to the database.
    void lookupChoiceStoresKey() {
        auto c = bindCaretakerType("NULL");
        pick(c->box, 0);
        QCOMPARE(c->query->state(), DataSetState::Edit);
        QCOMPARE(c->query->fieldByName("TYP").asInteger(), 1);
        QCOMPARE(c->box.currentText(), QString("Läkare"));
        pick(c->box, 2);
        QCOMPARE(c->query->fieldByName("TYP").asInteger(), 3);
        c->query->post();
        QCOMPARE(db->scalar("SELECT TYP FROM VARDGIVARE").toInt(), 3);
    }

    // Delete, Backspace and Escape must not clear the value. The box is not editable, and no item
    // is blank, so a key can only be replaced, not removed.
    void lookupCannotBeCleared() {
        auto c = bindCaretakerType("2");
        c->box.setFocus();
        QTest::keyClick(&c->box, Qt::Key_Delete);
        QTest::keyClick(&c->box, Qt::Key_Backspace);
        QTest::keyClick(&c->box, Qt::Key_Escape);
        QCOMPARE(c->box.currentText(), QString("Sjuksköterska"));
        QCOMPARE(c->query->fieldByName("TYP").asInteger(), 2);
        QVERIFY(!c->box.isEditable());
        for (int i = 0; i < c->box.count(); ++i)
            QVERIFY(!c->box.itemText(i).isEmpty());  // no blank choice in the list
    }

    // The list follows the lookup query. Closing it empties the list, and reopening it after a new
    // VGTYP row adds gives four items with the current key's description still shown. Closing the
    // main query clears the selection.
    void lookupFollowsItsQueries() {
        auto c = bindCaretakerType("2");
        c->types->close();
        QCOMPARE(c->box.count(), 0);
        db->exec({"INSERT INTO VGTYP VALUES (4, 'Kurator')"});
        c->types->open();
        QCOMPARE(c->box.count(), 4);
        QCOMPARE(c->box.currentText(), QString("Sjuksköterska"));
        QCOMPARE(c->types->recNo(), 0);  // filling the list leaves the lookup at its first row
        c->query->close();
        QCOMPARE(c->box.currentIndex(), -1);
    }
};

QTEST_MAIN(TestDBCombos)
#include "tst_dbcombos.moc"
