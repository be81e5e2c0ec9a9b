/*
 * Qt Test suite for DBEdit and DBMemo bound through a DataSource to an ordered query over two
 * VARDGIVARE rows in a fresh SQLite database. Row 1 has every field filled, including a two-line
 * note with CR LF. Row 2 has NULL postal code and note. init builds database, query and source in
 * that order, and cleanup frees them in reverse. The tests cover showing and following rows,
 * length limits taken from the columns, typing into fields, cancel, read-only and password
 * display, typing without an open query, postal code filtering through PostalCodeValidator, and
 * Enter inside a dialog's memo.
 */
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "DBEdit.h"
#include "DBMemo.h"
#include "DataSource.h"
#include "PostalCodeValidator.h"
#include "SqliteTestDatabase.h"

using qmad::db::DataSetState;
using qmad::db::DataSource;
using qmad::db::DBEdit;
using qmad::db::DBMemo;
using qmad::db::DbQuery;
using qmad::db::PostalCodeValidator;

class TestDBTextControls : public QObject {
    Q_OBJECT

private:
    // All three live only between init and cleanup, and source and query are reset before the
    // database they rely on.
    std::unique_ptr<SqliteTestDatabase> db;
    std::unique_ptr<DbQuery> query;
    std::unique_ptr<DataSource> source;

    // Types text one character at a time, also characters beyond ASCII.
    static void type(QWidget* widget, const QString& text) {
        // Each character goes out as a key event that carries only its text, so letters such as ö
        // arrive as typed.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), {});
    }

    // The parent widget owns the edit and deletes it when the test's local widget goes out of
    // scope.
    DBEdit* makeEdit(QWidget* parent, const QString& field) {
        auto* edit = new DBEdit(parent);
        edit->setDataSource(source.get());
        edit->setDataField(field);
        return edit;
    }

private slots:
    void init() {
        db = std::make_unique<SqliteTestDatabase>();
        db->exec(
            {"CREATE TABLE VARDGIVARE (VARDGIVARENR INTEGER PRIMARY KEY, "
             "VARDGIVARE VARCHAR(60), POSTNR VARCHAR(10), ORT VARCHAR(40), NOTE TEXT)"});
        // The note is built with char(13) || char(10), so it holds a real CR LF between its two
        // lines.
        db->exec(
            {"INSERT INTO VARDGIVARE VALUES (1, 'Anna Berg', '12345', 'Lund', "
             "'rad 1' || char(13) || char(10) || 'rad 2')"});
        db->exec({"INSERT INTO VARDGIVARE VALUES (2, 'Bo Ek', NULL, 'Ystad', NULL)"});
        query = db->query({"SELECT * FROM VARDGIVARE ORDER BY VARDGIVARENR"});
        query->open();
        source = std::make_unique<DataSource>();
        source->setQuery(query.get());
    }
    void cleanup() {
        source.reset();
        query.reset();
        db.reset();
    }

    // Row 2's NULL postal code shows as empty text, and closing the query empties every bound
    // edit.
    void editShowsAndFollowsRows() {
        QWidget w;
        DBEdit* ort = makeEdit(&w, "ORT");
        DBEdit* postnr = makeEdit(&w, "POSTNR");
        QCOMPARE(ort->text(), QString("Lund"));
        query->next();
        QCOMPARE(ort->text(), QString("Ystad"));
        QCOMPARE(postnr->text(), QString());
        query->close();
        QCOMPARE(ort->text(), QString());
    }

    // A field takes no more than its column holds: the database would refuse the row.
    void fieldsTakeAtMostTheColumnLength() {
        QWidget w;
        DBEdit* ort = makeEdit(&w, "ORT");
        DBEdit* postnr = makeEdit(&w, "POSTNR");
        DBEdit* note = makeEdit(&w, "NOTE");
        auto* memo = new DBMemo(&w);
        memo->setDataSource(source.get());
        memo->setDataField("VARDGIVARE");
        QCOMPARE(ort->maxLength(), 40);
        QCOMPARE(postnr->maxLength(), 10);
        QCOMPARE(note->maxLength(), 32767);  // text: no declared length
        w.show();
        ort->setFocus();
        ort->selectAll();
        // Of 45 characters typed over the selected text, only the first 40 are kept, matching
        // VARCHAR(40).
        type(ort, QString(45, u'x'));
        QCOMPARE(ort->text(), QString(40, u'x'));
        // The memo's stored text counts CR LF: 58 letters and one line break fill 60.
        memo->setFocus();
        memo->selectAll();
        type(memo, QString(58, u'm'));
        QTest::keyClick(memo, Qt::Key_Return);
        type(memo, QStringLiteral("zz"));
        // 58 letters plus the stored CR LF reach 60, so the line break fits and "zz" is refused.
        // The memo itself shows the break as "\n".
        QCOMPARE(memo->toPlainText(), QString(58, u'm') + u'\n');
        // Both controls edit row 1, so one post stores the truncated ORT and the memo text with CR
        // LF.
        query->post();
        QCOMPARE(db->scalar("SELECT ORT FROM VARDGIVARE WHERE VARDGIVARENR = 1").toString(),
                 QString(40, u'x'));
        QCOMPARE(db->scalar("SELECT VARDGIVARE FROM VARDGIVARE WHERE VARDGIVARENR = 1").toString(),
                 QString(58, u'm') + QStringLiteral("\r\n"));
    }

    void typingWritesTextAsTyped() {
        QWidget w;
        DBEdit* ort = makeEdit(&w, "ORT");
        w.show();
        ort->setFocus();
        ort->selectAll();
        // The selected "Lund" is replaced by the typed text, and the first keystroke puts the
        // query into Edit state.
        type(ort, "Malmö");
        QCOMPARE(query->state(), DataSetState::Edit);
        QCOMPARE(query->fieldByName("ORT").asString(), QString("Malmö"));
        QCOMPARE(ort->cursorPosition(), 5);  // re-reading must not move the cursor
        ort->selectAll();
        QTest::keyClick(ort, Qt::Key_Delete);
        QVERIFY(!query->fieldByName("ORT").isNull());  // cleared to an empty text, not NULL
        query->post();
        // The emptied field is stored as '', so exactly one row matches.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM VARDGIVARE WHERE ORT = ''").toInt(), 1);
    }

    // The first keystroke starts the edit; the field must not be shown over the typing.
    void typingInTheMiddleKeepsCursor() {
        // With the cursor after "Lu" in "Lund", X gives "Luxnd" with the cursor at 3, and the
        // following Y lands after it: "Luxynd".
        QWidget w;
        DBEdit* ort = makeEdit(&w, "ORT");
        w.show();
        ort->setFocus();
        ort->setCursorPosition(2);
        QTest::keyClick(ort, Qt::Key_X);
        QCOMPARE(ort->text(), QString("Luxnd"));
        QCOMPARE(ort->cursorPosition(), 3);
        QTest::keyClick(ort, Qt::Key_Y);
        QCOMPARE(query->fieldByName("ORT").asString(), QString("Luxynd"));
    }

    void editFollowsCancel() {
        QWidget w;
        DBEdit* ort = makeEdit(&w, "ORT");
        w.show();
        ort->setFocus();
        // The cursor sits at the end of "Lund", so the typed X is appended.
        QTest::keyClicks(ort, "X");
        QCOMPARE(query->fieldByName("ORT").asString(), QString("LundX"));
        // Cancel drops the edit, and the edit shows the stored text again.
        query->cancel();
        QCOMPARE(ort->text(), QString("Lund"));
    }

    void readOnlyEditIsShadedAndKeepsField() {
        QWidget w;
        DBEdit* name = makeEdit(&w, "VARDGIVARE");
        // Taken before read-only is set, so it can be compared both ways.
        const QColor normal = name->palette().color(QPalette::Base);
        name->setReadOnly(true);
        w.show();
        name->setFocus();
        QTest::keyClicks(name, "zz");
        QCOMPARE(name->text(), QString("Anna Berg"));
        QCOMPARE(query->state(), DataSetState::Browse);
        // While read-only, the text background takes the window colour, and clearing read-only
        // restores the original.
        QCOMPARE(name->palette().color(QPalette::Base), name->palette().color(QPalette::Window));
        QVERIFY(name->palette().color(QPalette::Base) != normal);
        name->setReadOnly(false);
        QCOMPARE(name->palette().color(QPalette::Base), normal);
    }

    void passwordEditMasksEveryCharacter() {
        QWidget w;
        DBEdit* sign = makeEdit(&w, "VARDGIVARE");
        sign->setPasswordChar('*');
        w.show();
        QCOMPARE(sign->text(), QString("Anna Berg"));
        // "Anna Berg" has 9 characters, so 9 mask characters are shown while text() keeps the real
        // value.
        QCOMPARE(sign->displayText(), QString(9, '*'));
    }

    void editWithoutOpenQueryIgnoresTyping() {
        QWidget w;
        DBEdit* ort = makeEdit(&w, "ORT");
        // With the query closed, keystrokes neither reach the text nor start an edit.
        query->close();
        w.show();
        ort->setFocus();
        QTest::keyClicks(ort, "abc");
        QCOMPARE(ort->text(), QString());
        QCOMPARE(query->state(), DataSetState::Inactive);

        // An edit with no data source ignores typing as well.
        DBEdit loose;  // no data source at all
        loose.show();
        QTest::keyClicks(&loose, "abc");
        QCOMPARE(loose.text(), QString());
    }

    // The validator refuses any keystroke that would make the text Invalid. Letters and the dash
    // are dropped. A blank after only two digits is dropped. A seventh character is dropped
    // because six positions is the longest acceptable text.
    void postalCodeEditFiltersTyping_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("five digits") << "12345"
                                     << "12345";
        QTest::newRow("blank in the middle") << "123 45"
                                             << "123 45";
        QTest::newRow("letters dropped") << "12a3b45"
                                         << "12345";
        QTest::newRow("blank too early dropped") << "12 345"
                                                 << "12345";
        QTest::newRow("seventh character dropped") << "1234567"
                                                   << "123456";
        QTest::newRow("dash dropped") << "123-45"
                                      << "12345";
    }
    void postalCodeEditFiltersTyping() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QWidget w;
        DBEdit* postnr = makeEdit(&w, "POSTNR");
        // Parented to the edit, which owns and deletes it.
        postnr->setValidator(new PostalCodeValidator(postnr));
        w.show();
        postnr->setFocus();
        postnr->selectAll();
        // Clears the field first, which the validator accepts as empty, so filtering starts from
        // no text.
        QTest::keyClick(postnr, Qt::Key_Delete);
        QTest::keyClicks(postnr, typed);
        QCOMPARE(postnr->text(), stored);
        QCOMPARE(query->fieldByName("POSTNR").asString(), stored);
    }

    void memoEnterStartsNewLineInDialog() {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* memo = new DBMemo(&dialog);
        memo->setDataSource(source.get());
        memo->setDataField("NOTE");
        auto* ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        layout->addWidget(memo);
        layout->addWidget(ok);
        dialog.show();
        // Waits until the dialog is on screen, so focus and the default button are in effect
        // before keys are sent.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(memo->toPlainText(), QString("rad 1\nrad 2"));
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "rad 3");
        // Enter on the memo starts a new line instead of pressing the default OK button, so the
        // dialog stays open and its result is still 0.
        QTest::keyClick(memo, Qt::Key_Enter);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(query->state(), DataSetState::Edit);
        // Lines shown with "\n" are stored with CR LF, including the trailing break from the last
        // Enter.
        QCOMPARE(query->fieldByName("NOTE").asString(), QString("rad 1\r\nrad 2\r\nrad 3\r\n"));
        query->post();
        QCOMPARE(db->scalar("SELECT NOTE FROM VARDGIVARE WHERE VARDGIVARENR = 1").toString(),
                 QString("rad 1\r\nrad 2\r\nrad 3\r\n"));
        // Row 2's NULL note shows as an empty memo.
        query->next();
        QCOMPARE(memo->toPlainText(), QString());
    }

    void memoShowingRowDoesNotEdit() {
        DBMemo memo;
        memo.setDataSource(source.get());
        memo.setDataField("NOTE");
        // Moving away from row 1 and back with a memo bound must leave the query in Browse state.
        query->next();
        query->first();
        QCOMPARE(query->state(), DataSetState::Browse);
    }
};

// QTEST_MAIN supplies main() and the widget application that the dialogs and key events need.
QTEST_MAIN(TestDBTextControls)
#include "tst_dbtextcontrols.moc"
