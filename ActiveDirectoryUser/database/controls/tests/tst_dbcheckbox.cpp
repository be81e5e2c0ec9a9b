/*
 * Qt Test suite for DBCheckBox, bound through a DataSource to a DbQuery on a real SQLite database
 * that init and cleanup rebuild for every test and data row. Two bindings are used. One is a
 * CHAR(1) column that relies on the box's default checked and unchecked values, which the tests
 * expect to be T and F. The other is an INTEGER column given the explicit values "1" and "0". The
 * tests cover how field values are shown, the click cycle and posting, inserts on an empty query,
 * following cancel, close and navigation, a vanished query or source, a misspelt field, a box
 * without a field, and caption placement.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "DBCheckBox.h"
#include "DataSource.h"
#include "SqliteTestDatabase.h"

using qmad::db::DataSetState;
using qmad::db::DataSource;
using qmad::db::DBCheckBox;
using qmad::db::DbQuery;

// Lets Qt::CheckState serve as a QTest data column and be compared with QCOMPARE in the
// data-driven tests.
Q_DECLARE_METATYPE(Qt::CheckState)

class TestDBCheckBox : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can create a fresh database and cleanup can destroy it for each
    // test.
    std::unique_ptr<SqliteTestDatabase> db;

    // A rights-like table with a text column and a switch-like table with an integer one.
    void createTables() {
        // A text column holding one character, read with the box's default values.
        db->exec(
            {"CREATE TABLE RIGHTS (ADUSERORGROUPNAME VARCHAR(255) PRIMARY KEY, "
             "QMWRITEACCESS CHAR(1))"});
        // TABLENAME and FIELDNAME are NOT NULL key columns, so a new row can only be posted after
        // both are filled in.
        db->exec(
            {"CREATE TABLE FIELDCOUNTERS (TABLENAME VARCHAR(50) NOT NULL, "
             "FIELDNAME VARCHAR(50) NOT NULL, COUNTER INTEGER, "
             "PRIMARY KEY (TABLENAME, FIELDNAME))"});
    }

    // Binds a box to the single row that `insertValues` created (or to no row when empty).
    struct Bound {
        // Members are destroyed in reverse order: box, then source, then query. Neither the box
        // nor the source outlives the object it points at.
        std::unique_ptr<DbQuery> query;
        DataSource source;
        DBCheckBox box;
    };

    // sqlValue is spliced into the INSERT as an SQL literal, such as "'T'" or "NULL". An empty
    // sqlValue inserts nothing, so the query opens with no row.
    std::unique_ptr<Bound> bindRights(const QString& sqlValue) {
        if (!sqlValue.isEmpty())
            db->exec({"INSERT INTO RIGHTS VALUES ('DOM\\anna', " + sqlValue + ")"});
        auto b = std::make_unique<Bound>();
        b->query = db->query({"SELECT * FROM RIGHTS"});
        b->query->open();
        b->source.setQuery(b->query.get());
        b->box.setDataSource(&b->source);
        b->box.setDataField("QMWRITEACCESS");
        b->box.setText("Skrivrättighet");
        b->box.resize(200, 24);
        return b;
    }

    // The WHERE clause narrows the query to the single ACTIVEDIRECTORY/USEDOMAIN row, or to no row
    // when sqlValue is empty.
    std::unique_ptr<Bound> bindSwitch(const QString& sqlValue) {
        if (!sqlValue.isEmpty())
            db->exec({"INSERT INTO FIELDCOUNTERS VALUES ('ACTIVEDIRECTORY', 'USEDOMAIN', " +
                      sqlValue + ")"});
        auto b = std::make_unique<Bound>();
        b->query = db->query({"SELECT * FROM FIELDCOUNTERS", "WHERE TABLENAME = 'ACTIVEDIRECTORY'",
                              "AND FIELDNAME = 'USEDOMAIN'"});
        b->query->open();
        b->source.setQuery(b->query.get());
        b->box.setDataSource(&b->source);
        b->box.setDataField("COUNTER");
        // Both values are set as text, so the integer column is compared through its string form:
        // a stored 1 reads as "1".
        b->box.setValueChecked("1");
        b->box.setValueUnchecked("0");
        b->box.setText("Använd Domän vid inloggning");
        b->box.resize(260, 24);
        return b;
    }

    // Lets one data table drive both bindings through its isSwitch column.
    std::unique_ptr<Bound> bind(bool isSwitch, const QString& sqlValue) {
        return isSwitch ? bindSwitch(sqlValue) : bindRights(sqlValue);
    }

    // A real mouse click, so the box's own click handling runs rather than a direct state change.
    static void click(DBCheckBox& box) {
        QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    }

private slots:
    // Runs before every test function and every data row, so each starts with empty tables.
    void init() {
        db = std::make_unique<SqliteTestDatabase>();
        createTables();
    }
    void cleanup() { db.reset(); }

    // Text is matched without regard to case, so 't' counts as checked. NULL, empty text, any
    // other text and a missing row all show the partially checked (grey) state. For the integer
    // column, any value other than 1 or 0 is grey as well.
    void showsFieldValue_data() {
        QTest::addColumn<bool>("isSwitch");
        QTest::addColumn<QString>("sqlValue");
        QTest::addColumn<Qt::CheckState>("expected");
        QTest::newRow("T") << false << "'T'" << Qt::Checked;
        QTest::newRow("lower t") << false << "'t'" << Qt::Checked;
        QTest::newRow("F") << false << "'F'" << Qt::Unchecked;
        QTest::newRow("lower f") << false << "'f'" << Qt::Unchecked;
        QTest::newRow("NULL text") << false << "NULL" << Qt::PartiallyChecked;
        QTest::newRow("empty text") << false << "''" << Qt::PartiallyChecked;
        QTest::newRow("other text") << false << "'J'" << Qt::PartiallyChecked;
        QTest::newRow("no rights row") << false << "" << Qt::PartiallyChecked;
        QTest::newRow("1") << true << "1" << Qt::Checked;
        QTest::newRow("0") << true << "0" << Qt::Unchecked;
        QTest::newRow("NULL counter") << true << "NULL" << Qt::PartiallyChecked;
        QTest::newRow("2") << true << "2" << Qt::PartiallyChecked;
        QTest::newRow("no switch row") << true << "" << Qt::PartiallyChecked;
    }
    void showsFieldValue() {
        QFETCH(bool, isSwitch);
        QFETCH(QString, sqlValue);
        QFETCH(Qt::CheckState, expected);
        auto b = bind(isSwitch, sqlValue);
        QCOMPARE(b->box.checkState(), expected);
        QCOMPARE(b->query->state(), DataSetState::Browse);  // showing never starts an edit
    }

    // Each click moves checked <-> cleared; greyed goes to checked and is never reached
    // again. The last column is what the database holds after posting the third click.
    void clickCycle_data() {
        QTest::addColumn<bool>("isSwitch");
        QTest::addColumn<QString>("sqlValue");
        QTest::addColumn<QStringList>("afterClicks");
        QTest::addColumn<QString>("stored");
        QTest::newRow("T") << false << "'T'" << QStringList{"F", "T", "F"} << "F";
        QTest::newRow("lower t") << false << "'t'" << QStringList{"F", "T", "F"} << "F";
        QTest::newRow("F") << false << "'F'" << QStringList{"T", "F", "T"} << "T";
        QTest::newRow("NULL") << false << "NULL" << QStringList{"T", "F", "T"} << "T";
        QTest::newRow("other") << false << "'x'" << QStringList{"T", "F", "T"} << "T";
        QTest::newRow("1") << true << "1" << QStringList{"0", "1", "0"} << "0";
        QTest::newRow("0") << true << "0" << QStringList{"1", "0", "1"} << "1";
        QTest::newRow("NULL counter") << true << "NULL" << QStringList{"1", "0", "1"} << "1";
        QTest::newRow("5") << true << "5" << QStringList{"1", "0", "1"} << "1";
    }
    void clickCycle() {
        QFETCH(bool, isSwitch);
        QFETCH(QString, sqlValue);
        QFETCH(QStringList, afterClicks);
        QFETCH(QString, stored);
        auto b = bind(isSwitch, sqlValue);
        // Taken from the box, so each binding is checked against its own checked value: "T" for
        // the text column and "1" for the integer column.
        const QString checkedValue = b->box.valueChecked();
        for (const QString& value : afterClicks) {
            click(b->box);
            // The first click starts an edit, and later clicks must keep the row in Edit state.
            QCOMPARE(b->query->state(), DataSetState::Edit);
            QCOMPARE(b->query->fieldByName(b->box.dataField()).asString(), value);
            // After every click the box is fully checked or cleared, never grey. For example, 'x'
            // starts grey, then goes to T, F and T, and T is what gets stored.
            QCOMPARE(b->box.checkState(), value == checkedValue ? Qt::Checked : Qt::Unchecked);
        }
        // Only the post writes to the database. The scalar is read back as a string, so an integer
        // 1 compares equal to "1".
        b->query->post();
        const QString column =
            isSwitch ? "COUNTER FROM FIELDCOUNTERS" : "QMWRITEACCESS FROM RIGHTS";
        QCOMPARE(db->scalar("SELECT " + column).toString(), stored);
    }

    // Space toggles the box just as a mouse click does: starting from F, the box becomes checked
    // and the field becomes T. Focus is set first so the key event reaches the box.
    void spaceKeyActsLikeClick() {
        auto b = bindRights("'F'");
        b->box.setFocus();
        QTest::keyClick(&b->box, Qt::Key_Space);
        QCOMPARE(b->box.checkState(), Qt::Checked);
        QCOMPARE(b->query->fieldByName("QMWRITEACCESS").asString(), QString("T"));
    }

    // The switch handlers name a new row from their click handler: it must run after the
    // edit request has turned into an insert and after the value was written.
    void clickOnEmptyQueryInsertsAndHandlerSeesInsert() {
        // With no row inserted, the filtered query starts empty.
        auto b = bindSwitch("");
        QVERIFY(b->query->isEmpty());
        QList<DataSetState> seenStates;
        QStringList seenValues;
        // Records the query's state and the field's value at the moment clicked is emitted. This
        // shows that the insert has started and "1" is already written before any handler runs.
        connect(&b->box, &QCheckBox::clicked, this, [&] {
            DbQuery* q = b->query.get();
            seenStates << q->state();
            seenValues << q->fieldByName("COUNTER").asString();
            // Fills the NOT NULL key columns of the new row so the later post succeeds.
            if (q->state() == DataSetState::Insert) {
                q->fieldByName("TABLENAME").setAsString("ACTIVEDIRECTORY");
                q->fieldByName("FIELDNAME").setAsString("USEDOMAIN");
            }
        });
        click(b->box);
        QCOMPARE(seenStates, QList<DataSetState>{DataSetState::Insert});
        QCOMPARE(seenValues, QStringList{"1"});
        QCOMPARE(b->box.checkState(), Qt::Checked);
        // The click alone stores nothing. The row exists only in the query until the post.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM FIELDCOUNTERS").toInt(), 0);  // nothing posted
        b->query->post();
        QCOMPARE(db->scalar("SELECT COUNTER FROM FIELDCOUNTERS WHERE TABLENAME = "
                            "'ACTIVEDIRECTORY' AND FIELDNAME = 'USEDOMAIN'")
                     .toInt(),
                 1);
    }

    void followsCancelCloseAndNavigation() {
        db->exec({"INSERT INTO RIGHTS VALUES ('DOM\\b', 'F')"});
        // The query has no ORDER BY, so the test compares states relative to each other rather
        // than naming which row comes first.
        auto b = bindRights("'T'");  // rows: b (F), anna (T) in some order
        b->query->first();
        const Qt::CheckState firstState = b->box.checkState();
        b->query->next();
        // One row holds T and the other F, so moving to the next row must change a definite state.
        QVERIFY(b->box.checkState() != firstState);
        QVERIFY(b->box.checkState() != Qt::PartiallyChecked);
        const Qt::CheckState before = b->box.checkState();
        click(b->box);
        QVERIFY(b->box.checkState() != before);
        // Cancel drops the click's edit, and the box shows the stored value again. Closing the
        // query then turns it grey.
        b->query->cancel();
        QCOMPARE(b->box.checkState(), before);
        b->query->close();
        QCOMPARE(b->box.checkState(), Qt::PartiallyChecked);
    }

    void clickWithoutOpenQueryChangesNothing() {
        auto b = bindRights("'T'");
        b->query->close();
        // The spy counts over both clicks, so neither the closed query nor the orphan box may
        // report an error.
        QSignalSpy errors(&b->source, &DataSource::dataError);
        click(b->box);
        QCOMPARE(b->box.checkState(), Qt::PartiallyChecked);
        QCOMPARE(b->query->state(), DataSetState::Inactive);

        // Has a field name but no data source, so a click has nothing to edit and the box stays
        // grey.
        DBCheckBox orphan;  // neither a data source nor a field
        orphan.setDataField("QMWRITEACCESS");
        orphan.resize(100, 24);
        click(orphan);
        QCOMPARE(orphan.checkState(), Qt::PartiallyChecked);
        QCOMPARE(errors.count(), 0);
    }

    // Editors are destroyed while the main window's controls may still point at them.
    void queryOrSourceGoneShowsNothing() {
        auto b = bindRights("'T'");
        QCOMPARE(b->box.checkState(), Qt::Checked);
        // Destroying only the query, while box and source live on, turns the box grey, and a later
        // click changes nothing.
        b->query.reset();
        QCOMPARE(b->box.checkState(), Qt::PartiallyChecked);
        click(b->box);
        QCOMPARE(b->box.checkState(), Qt::PartiallyChecked);

        // The second half destroys the data source instead of the query. After that, a click must
        // leave the still-open query q in Browse state.
        auto other = std::make_unique<DataSource>();
        auto q = db->query({"SELECT * FROM RIGHTS"});
        q->open();
        other->setQuery(q.get());
        DBCheckBox box;
        box.setDataSource(other.get());
        box.setDataField("QMWRITEACCESS");
        box.resize(100, 24);
        QCOMPARE(box.checkState(), Qt::Checked);
        other.reset();
        QCOMPARE(box.checkState(), Qt::PartiallyChecked);
        click(box);
        QCOMPARE(q->state(), DataSetState::Browse);
    }

    // The field name lacks its last letter. The click must emit exactly one dataError and leave
    // the query unedited.
    void misspeltFieldReportsErrorWithoutEditing() {
        auto b = bindRights("'T'");
        b->box.setDataField("QMWRITEACCES");
        QSignalSpy errors(&b->source, &DataSource::dataError);
        click(b->box);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(b->query->state(), DataSetState::Browse);
    }

    // "(Not impl.)": a box on the same data source but bound to no column.
    void boxWithoutFieldStaysCleared() {
        // A box with a source but no field shows Unchecked rather than grey, whether the query is
        // open or closed, and clicks neither change it nor start an edit.
        auto b = bindRights("'T'");
        DBCheckBox notImpl;
        notImpl.setDataSource(&b->source);
        notImpl.resize(100, 24);
        QCOMPARE(notImpl.checkState(), Qt::Unchecked);
        click(notImpl);
        QCOMPARE(notImpl.checkState(), Qt::Unchecked);
        QCOMPARE(b->query->state(), DataSetState::Browse);
        b->query->close();
        QCOMPARE(notImpl.checkState(), Qt::Unchecked);
    }

    // Fills a style option from the box's own state and text, then asks the box's style for the
    // indicator and caption rectangles. The indicator must start to the right of the caption.
    void captionStandsLeftOfTheBox() {
        auto b = bindRights("'T'");
        QStyleOptionButton opt;
        opt.initFrom(&b->box);
        opt.text = b->box.text();
        const QRect indicator =
            b->box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, &b->box);
        const QRect contents =
            b->box.style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, &b->box);
        QVERIFY2(indicator.left() > contents.left(), "indicator should be right of the caption");
    }
};

// QTEST_MAIN supplies main(). With QApplication included, it provides the widget application the
// mouse and key events need.
QTEST_MAIN(TestDBCheckBox)
#include "tst_dbcheckbox.moc"
