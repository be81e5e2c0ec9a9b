// The caretaker editor driven through the main window against the embedded engine.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "CaretakerTexts.h"
#include "CaretakerWindow.h"
#include "DBEdit.h"
#include "DBLookupCombo.h"
#include "DBMemo.h"
#include "DbConnection.h"
#include "ModalAnswerer.h"
#include "Ucaretaker.h"

using namespace steps;
namespace ct = qmad::caretaker;

namespace {

// A message box shows each carriage return of its text as a line break.
QString asShown(QString text) {
    // failureText puts "\r\r" before the error text; a message box shows that as "\n\n", so
    // expected texts are converted the same way.
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The failure text with no error appended; every failure message starts with it.
const QString kLookupFailed = asShown(ct::failureText(QString()));

// What the editor showed at one moment.
struct Shown {
    // Plain copies of the editor's values, so they can still be compared after the editor has
    // closed.
    QString name, key, title, type, signature, postalCode, note;
    bool visible = false;
    QString focus;
};

// Takes a snapshot at the point in the step list where it stands; the Shown object must outlive
// runEditor.
Step remember(Shown& shown) {
    return inspect([&shown](TfrmCareTaker& e) {
        shown.name = e.DBEdit4->text();
        shown.key = e.DBEdit1->text();
        shown.title = e.DBEdit5->text();
        shown.type = e.wwDBLookupCombo1->currentText();
        shown.signature = e.DBEdit3->text();
        shown.postalCode = e.DBEdit12->text();
        shown.note = e.DBMemo1->toPlainText();
        shown.visible = e.isVisible();
        // Focus is recorded by objectName, so it can be compared with component names.
        shown.focus = e.focusWidget() ? e.focusWidget()->objectName() : QString();
    });
}

// The caretaker and user rows of the tables as they stand.
struct Tables {
    // Whole-table dumps, counters included: equal dumps before and after a run show that nothing
    // was written.
    QString caretakers, users, counters;
    bool operator==(const Tables&) const = default;
};

}  // namespace

class CaretakerEditorTest : public QObject {
    Q_OBJECT

private:
    // Recreated by init for every test function, so each test starts on a fresh database.
    std::unique_ptr<CaretakerWindow> app_;

    CaretakerWindow& app() { return *app_; }
    Tables tables() {
        return {app().dump(QStringLiteral("VARDGIVARE")), app().dump(QStringLiteral("USERS")),
                app().dump(QStringLiteral("FIELDCOUNTERS"))};
    }
    QVariant caretakerValue(int number, const char* column) {
        // One column of one caretaker; an invalid QVariant when the row or the value is absent.
        return app().value(QStringLiteral("SELECT %1 FROM VARDGIVARE WHERE VARDGIVARENR = %2")
                               .arg(QLatin1String(column))
                               .arg(number));
    }
    void linkCaretaker(int number, const QString& key) {
        // Links a caretaker to an account key directly in the database, before the editor opens.
        app().exec(QStringLiteral("UPDATE VARDGIVARE SET ADUSERNAME = '%1' WHERE VARDGIVARENR = %2")
                       .arg(key)
                       .arg(number));
    }
    void addCaretaker(int number, const QString& name) {
        // A bare caretaker with type 1 and no key, used to create name duplicates.
        app().exec(QStringLiteral("INSERT INTO VARDGIVARE (VARDGIVARENR, VARDGIVARE, TYP) "
                                  "VALUES (%1, '%2', 1)")
                       .arg(number)
                       .arg(name));
    }

private slots:
    void init() {
        app_ = std::make_unique<CaretakerWindow>();
        QVERIFY(app().open());
    }
    void cleanup() { app_.reset(); }

    void windowAndControls() {
        app().selectUser(QStringLiteral("eastrom: Erik Åström"));
        // The editor button must be enabled once a single user is selected.
        QVERIFY(app().w().BitBtn4->isEnabled());
        QString title, group, ok, cancel;
        QSize size;
        QStringList labels;
        bool okIsDefault = false, nameReadOnly = false, keyReadOnly = false;
        QLineEdit::EchoMode signatureEcho = QLineEdit::Normal;
        Qt::FocusPolicy personnrFocus = Qt::StrongFocus;
        // Everything is read from inside the editor; Cancel then closes it without writing.
        const CaretakerWindow::Run run = app().runEditor(
            {inspect([&](TfrmCareTaker& e) {
                 title = e.windowTitle();
                 size = e.size();
                 group = e.GroupBox1->title();
                 ok = e.BitBtn5->text();
                 cancel = e.BitBtn7->text();
                 okIsDefault = e.BitBtn5->isDefault();
                 nameReadOnly = e.DBEdit4->isReadOnly();
                 keyReadOnly = e.DBEdit1->isReadOnly();
                 signatureEcho = e.DBEdit3->echoMode();
                 personnrFocus = e.DBEdit4e->focusPolicy();
                 for (QLabel* l :
                      {e.Label1, e.Label2, e.Label3, e.Label4, e.Label5, e.Label6, e.Label7,
                       e.Label8, e.Label9, e.Label10, e.Label11, e.Label12, e.Label13, e.Label14})
                     labels << l->text() + QLatin1Char('>') + l->buddy()->objectName();
             }),
             pressCancel()});
        QCOMPARE(run.editorsShown, 1);
        QCOMPARE(title, QStringLiteral("Edit Caretaker properties"));
        // The fixed client size that setFixedSize gave the dialog.
        QCOMPARE(size, QSize(396, 519));
        QCOMPARE(group, QStringLiteral("Caretaker properties"));
        QCOMPARE(ok, QStringLiteral("OK"));
        QCOMPARE(cancel, QStringLiteral("Cancel"));
        QVERIFY(okIsDefault);
        QVERIFY(nameReadOnly);
        QVERIFY(keyReadOnly);
        QCOMPARE(signatureEcho, QLineEdit::Password);
        // ClickFocus lacks the TabFocus bit, so Tab passes Personnr by.
        QVERIFY(!(personnrFocus & Qt::TabFocus));
        // Each label's text followed by its buddy's objectName, in the order Label1 to Label14.
        QCOMPARE(
            labels,
            QStringList({"Name: (from AD)>DBEdit4", "Username: (from AD)>DBEdit1",
                         "Personnr:>DBEdit4e", "Titel:>DBEdit5", "Vårdgivartyp:>wwDBLookupCombo1",
                         "Adress:>DBEdit6", "Signatur kod:>DBEdit3", "CoAdress:>DBEdit7",
                         "Postnr:>DBEdit12", "Ort:>DBEdit13", "E-post:>DBEdit2",
                         "Tel hem:>DBEdit10", "Tel arb:>DBEdit11", "Övrigt:>DBMemo1"}));
    }

    // Every field shows its column of the caretaker found, the signature its user row.
    void fieldsShowTheirColumns() {
        app().selectUser(QStringLiteral("alindqvist: Anna Lindqvist"));
        QStringList shown;
        app().runEditor({inspect([&](TfrmCareTaker& e) {
                             for (QLineEdit* f : std::initializer_list<QLineEdit*>{
                                      e.DBEdit4, e.DBEdit1, e.DBEdit4e, e.DBEdit5, e.DBEdit6,
                                      e.DBEdit3, e.DBEdit7, e.DBEdit12, e.DBEdit13, e.DBEdit2,
                                      e.DBEdit10, e.DBEdit11})
                                 shown << f->objectName() + QLatin1Char('=') + f->text();
                             shown << QStringLiteral("type=") + e.wwDBLookupCombo1->currentText();
                             shown << QStringLiteral("note=") + e.DBMemo1->toPlainText();
                         }),
                         pressCancel()});
        // Each line edit as name=text. The expected values are the demo database's caretaker 1 and
        // the SIGNKOD of its user row; DBEdit7 (ADRESS2) is empty there.
        QCOMPARE(shown,
                 QStringList({"DBEdit4=Anna Lindqvist", "DBEdit1=CLINIC\\alindqvist",
                              "DBEdit4e=19670412-1234", "DBEdit5=Överläkare",
                              "DBEdit6=Storgatan 12", "DBEdit3=ALQ", "DBEdit7=", "DBEdit12=852 30",
                              "DBEdit13=Sundsvall", "DBEdit2=anna.lindqvist@example.se",
                              "DBEdit10=060-12 34 56", "DBEdit11=060-18 10 00", "type=Läkare",
                              "note=Ansvarig för röntgenronden."}));
    }

    // Found by key: the name is replaced by the full name, even with nothing else changed.
    void foundByKeyTakesTheFullName() {
        linkCaretaker(2, QStringLiteral("CLINIC\\eastrom"));
        // The full name has two leading blanks and a trailing tab; it is shown and stored trimmed.
        app().selectUser(QStringLiteral("eastrom:  Erik Åström-Berg \t"));
        const Tables before = tables();
        Shown shown;
        // OK with nothing typed still writes the directory's name into caretaker 2.
        const auto run = app().runEditor({remember(shown), pressOk()});
        QCOMPARE(run.messages, QStringList());
        QVERIFY(!run.leftOpen);
        QCOMPARE(shown.name, QStringLiteral("Erik Åström-Berg"));
        QCOMPARE(shown.key, QStringLiteral("CLINIC\\eastrom"));
        QCOMPARE(shown.type, QStringLiteral("Sjuksköterska"));
        QCOMPARE(shown.signature, QStringLiteral("EAS"));
        QCOMPARE(caretakerValue(2, "VARDGIVARE").toString(), QStringLiteral("Erik Åström-Berg"));
        QCOMPARE(caretakerValue(2, "ADUSERNAME").toString(), QStringLiteral("CLINIC\\eastrom"));
        QCOMPARE(caretakerValue(2, "Titel").toString(), QStringLiteral("Röntgensjuksköterska"));
        // Untouched signature code: no user row written; no number drawn.
        QCOMPARE(app().dump(QStringLiteral("USERS")), before.users);
        QCOMPARE(app().dump(QStringLiteral("FIELDCOUNTERS")), before.counters);
        // The demo database's four caretakers remain; no row was added.
        QCOMPARE(app().value(QStringLiteral("SELECT COUNT(*) FROM VARDGIVARE")).toInt(), 4);
    }

    // Several linked to the key: the first one returned is edited, without a message; the
    // name of another caretaker of that name plays no part.
    void severalLinkedEditTheFirst() {
        // Caretakers 3 and 4 both carry the key; the run edits 3 and leaves the name of 4 alone.
        linkCaretaker(3, QStringLiteral("CLINIC\\kris"));
        linkCaretaker(4, QStringLiteral("CLINIC\\kris"));
        app().selectUser(QStringLiteral("kris: Anna Lindqvist"));
        Shown shown;
        const auto run = app().runEditor({remember(shown), pressOk()});
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(shown.type, QStringLiteral("Undersköterska"));
        QCOMPARE(caretakerValue(3, "VARDGIVARE").toString(), QStringLiteral("Anna Lindqvist"));
        QCOMPARE(caretakerValue(4, "VARDGIVARE").toString(), QStringLiteral("Karin Sjöberg"));
        // Caretaker 1 has the same name but stays unlinked, because the key had already found a
        // row.
        QVERIFY(caretakerValue(1, "ADUSERNAME").isNull());
    }

    void foundByNameIsLinked_data() {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("users");
        QTest::newRow("signature untouched")
            << QString() << QStringLiteral("1 | 1 | Anna Lindqvist | ALQ");
        QTest::newRow("signature changed")
            << QStringLiteral("2") << QStringLiteral("1 | 1 | Anna Lindqvist | ALQ2");
    }
    void foundByNameIsLinked() {
        QFETCH(QString, signature);
        QFETCH(QString, users);
        // USNAME is set to 'old' beforehand, so a rewritten user row shows up as the full name
        // again.
        app().exec(QStringLiteral("UPDATE USERS SET USNAME = 'old' WHERE LOPNR = 1"));
        app().selectUser(QStringLiteral("alindqvist: Anna Lindqvist"));
        QList<CaretakerWindow::Step> run;
        if (!signature.isEmpty())
            run << type("DBEdit3", signature);
        run << pressOk();
        const auto result = app().runEditor(run);
        QCOMPARE(result.messages, QStringList());
        QCOMPARE(caretakerValue(1, "ADUSERNAME").toString(), QStringLiteral("CLINIC\\alindqvist"));
        const QString userRow =
            app().dump(QStringLiteral("USERS")).split(QLatin1Char('\n')).value(0);
        QCOMPARE(userRow, signature.isEmpty() ? QStringLiteral("1 | 1 | old | ALQ") : users);
        // Neither counter moves from the demo values of 4 and 3: linking an existing caretaker and
        // updating its existing user row draw no numbers.
        QCOMPARE(app().counter("VARDGIVARE", "vardgivarenr"), 4);
        QCOMPARE(app().counter("Users", "LopNr"), 3);
    }

    // None found: a new caretaker numbered from the counter; a user row only when a
    // signature code was typed. A user row whose SIGN is 0 is not taken over.
    void newCaretaker_data() {
        QTest::addColumn<QString>("signature");
        QTest::newRow("without signature code") << QString();
        QTest::newRow("with signature code") << QStringLiteral("NNI");
    }
    void newCaretaker() {
        QFETCH(QString, signature);
        // A user row with SIGN 0 that must not be taken for the new caretaker's row.
        app().exec(QStringLiteral(
            "INSERT INTO USERS (LOPNR, SIGN, USNAME, SIGNKOD) VALUES (9, 0, 'Nobody', 'ZERO')"));
        app().selectUser(QStringLiteral("nnilsson: Nils Nilsson"));
        Shown shown;
        // 'S' selects the type whose text starts with S, which is stored as TYP 2.
        QList<CaretakerWindow::Step> run{remember(shown), chooseType('S'),
                                         type("DBEdit5", QStringLiteral("Läkare"))};
        if (!signature.isEmpty())
            run << type("DBEdit3", signature);
        run << pressOk();
        const auto result = app().runEditor(run);
        QCOMPARE(result.messages, QStringList());
        QVERIFY(!result.leftOpen);
        QCOMPARE(shown.name, QStringLiteral("Nils Nilsson"));
        QCOMPARE(shown.key, QStringLiteral("CLINIC\\nnilsson"));
        QCOMPARE(shown.signature, QString());
        QCOMPARE(shown.type, QString());

        // The caretaker counter goes from 4 to 5, and the new caretaker gets number 5.
        QCOMPARE(app().counter("VARDGIVARE", "vardgivarenr"), 5);
        QCOMPARE(caretakerValue(5, "VARDGIVARE").toString(), QStringLiteral("Nils Nilsson"));
        QCOMPARE(caretakerValue(5, "ADUSERNAME").toString(), QStringLiteral("CLINIC\\nnilsson"));
        QCOMPARE(caretakerValue(5, "TYP").toInt(), 2);
        QCOMPARE(caretakerValue(5, "Titel").toString(), QStringLiteral("Läkare"));
        const QStringList users = app().dump(QStringLiteral("USERS")).split(QLatin1Char('\n'));
        if (signature.isEmpty()) {
            QCOMPARE(app().counter("Users", "LopNr"), 3);
            QCOMPARE(users.size(), 4);
        } else {
            QCOMPARE(app().counter("Users", "LopNr"), 4);
            QCOMPARE(users.size(), 5);
            // The new user row: LOPNR 4 from the Users counter (3 to 4), SIGN 5 matching caretaker
            // 5, then the name and the typed code.
            QCOMPARE(users.value(3), QStringLiteral("4 | 5 | Nils Nilsson | NNI"));
        }
        // The SIGN 0 row, LOPNR 9, stays last and unchanged.
        QCOMPARE(users.last(), QStringLiteral("9 | 0 | Nobody | ZERO"));
    }

    void threeOfTheSameName_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void threeOfTheSameName() {
        QFETCH(bool, ok);
        // Three caretakers named Per Persson and none linked to ppersson, so the name lookup finds
        // several.
        for (int number : {20, 21, 22})
            addCaretaker(number, QStringLiteral("Per Persson"));
        app().selectUser(QStringLiteral("ppersson: Per Persson"));
        const Tables before = tables();
        Shown shown;
        const auto run = app().runEditor({remember(shown), type("DBEdit5", QStringLiteral("x")),
                                          ok ? pressOk() : pressCancel()});
        QCOMPARE(run.editorsShown, 1);
        QVERIFY(!run.leftOpen);
        // The count 3 and the name are filled into the duplicate message, whose line breaks show
        // as "\n\n".
        QCOMPARE(run.messages.value(0),
                 QStringLiteral("Det går inte att avgöra vilken vårdgivare denna användare skall "
                                "vara kopplad till eftersom det finns 3 vårdgivare med samma "
                                "namn: Per Persson!\n\nGå till systemregistret i Morvik/Tessel32 "
                                "och se till att inga dubletter av vårdgivare finns!"));
        // With OK the save fails as well and adds the failure message; either way the editor
        // closes after one showing.
        QCOMPARE(run.messages.size(), ok ? 2 : 1);
        if (ok)
            QVERIFY2(run.messages.value(1).startsWith(kLookupFailed),
                     qPrintable(run.messages.value(1)));
        // The editor opened with empty fields, and no table changed whichever button closed it.
        QCOMPARE(shown.name, QString());
        QCOMPARE(shown.title, QString());
        QCOMPARE(tables(), before);
    }

    void okWithoutType() {
        app().selectUser(QStringLiteral("nnilsson: Nils Nilsson"));
        const Tables before = tables();
        Shown afterOk;
        const auto run = app().runEditor(
            {type("DBEdit3", QStringLiteral("NNI")), pressOk(), remember(afterOk), pressCancel()});
        // A missing type keeps the editor open with focus on the combo, and nothing is written
        // even though a signature code was typed.
        QCOMPARE(run.messages, QStringList({QStringLiteral("Vårdgivartyp måste väljas!")}));
        QVERIFY(afterOk.visible);
        QCOMPARE(afterOk.focus, QStringLiteral("wwDBLookupCombo1"));
        QCOMPARE(tables(), before);
    }

    // USNAME holds the name, or its last 20 characters.
    void userNameOfALongName() {
        // 25 characters, so USNAME has to lose the first five.
        const QString name = QStringLiteral("Kristina Andersson-Lindén");
        QCOMPARE(name.size(), 25);
        app().selectUser(QStringLiteral("kal: ") + name);
        const auto run =
            app().runEditor({chooseType('L'), type("DBEdit3", QStringLiteral("KAL")), pressOk()});
        QCOMPARE(run.messages, QStringList());
        // Keeping the last 20 of 25 characters drops "Krist" and leaves "ina Andersson-Lindén",
        // while VARDGIVARE keeps the whole name.
        QCOMPARE(app().value(QStringLiteral("SELECT USNAME FROM USERS WHERE SIGN = 5")).toString(),
                 QStringLiteral("ina Andersson-Lindén"));
        QCOMPARE(caretakerValue(5, "VARDGIVARE").toString(), name);
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("way");  // 0 Cancel, 1 Esc, 2 close box
        // Six rows: a found or a new caretaker for each of the three ways to close.
        for (int way = 0; way < 3; ++way) {
            const char* wayName = way == 0 ? "Cancel" : way == 1 ? "Esc" : "close box";
            QTest::addRow("found caretaker, %s", wayName) << true << way;
            QTest::addRow("new caretaker, %s", wayName) << false << way;
        }
    }
    void cancelChangesNothing() {
        QFETCH(bool, linked);
        QFETCH(int, way);
        if (linked)
            linkCaretaker(2, QStringLiteral("CLINIC\\eastrom"));
        app().selectUser(linked ? QStringLiteral("eastrom: Erik Åström-Berg")
                                : QStringLiteral("nnilsson: Nils Nilsson"));
        const Tables before = tables();
        const CaretakerWindow::Step close = way == 0   ? pressCancel()
                                            : way == 1 ? pressEsc()
                                                       : closeBox();
        // A field of every kind is edited before closing, so any write would show up in the dumps.
        const auto run =
            app().runEditor({chooseType('M'), type("DBEdit5", QStringLiteral("Ny titel")),
                             type("DBEdit3", QStringLiteral("SIG")),
                             type("DBMemo1", QStringLiteral("anteckning")), close});
        QCOMPARE(run.messages, QStringList());
        QVERIFY(!run.leftOpen);
        QCOMPARE(tables(), before);
        // Closing without OK leaves no transaction open on the main window's connection.
        QVERIFY(!app().w().DBGetUserADO->inTransaction());
    }

    // A number that cannot be drawn stops OK before any row is written.
    void counterFailureWritesNothing_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("caretaker number")
            << QStringLiteral("VARDGIVARE") << QStringLiteral("vardgivarenr");
        QTest::newRow("user row number") << QStringLiteral("Users") << QStringLiteral("LopNr");
    }
    void counterFailureWritesNothing() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        // The counter row refuses every change, as a row locked by another program would.
        app().exec(QStringLiteral("CREATE TRIGGER counter_locked BEFORE UPDATE ON FIELDCOUNTERS "
                                  "WHEN OLD.TABLENAME = '%1' BEGIN SELECT RAISE(ABORT, "
                                  "'counter locked'); END")
                       .arg(table));
        app().selectUser(QStringLiteral("nnilsson: Nils Nilsson"));
        const QString caretakers = app().dump(QStringLiteral("VARDGIVARE"));
        const QString users = app().dump(QStringLiteral("USERS"));
        // The refusing counter's value before the run; it must not move.
        const int failing = app().counter(table, field);
        const auto run =
            app().runEditor({chooseType('S'), type("DBEdit3", QStringLiteral("NNI")), pressOk()});
        // The only message is the failure text built from counterFailedText for the table and
        // field whose counter refused.
        QCOMPARE(run.messages,
                 QStringList({asShown(ct::failureText(ct::counterFailedText(table, field)))}));
        QVERIFY(!run.leftOpen);
        QCOMPARE(app().dump(QStringLiteral("VARDGIVARE")), caretakers);
        QCOMPARE(app().dump(QStringLiteral("USERS")), users);
        QCOMPARE(app().counter(table, field), failing);
        // No caretaker may be written with a number of 0 or below in place of the refused counter
        // value.
        QVERIFY(!app()
                     .value(QStringLiteral("SELECT COUNT(*) FROM VARDGIVARE WHERE VARDGIVARENR "
                                           "< 1"))
                     .toBool());
    }

    // A caretaker whose name or key is an empty text matches neither lookup.
    void emptyTextRowsAreNotMatched() {
        // Row 30 has an empty name and row 31 an empty key; neither may be taken for Ny Person.
        app().exec(
            QStringLiteral("INSERT INTO VARDGIVARE (VARDGIVARENR, VARDGIVARE, ADUSERNAME, "
                           "TYP) VALUES (30, '', NULL, 1)"));
        app().exec(
            QStringLiteral("INSERT INTO VARDGIVARE (VARDGIVARENR, VARDGIVARE, ADUSERNAME, "
                           "TYP) VALUES (31, 'Tom Text', '', 1)"));
        app().selectUser(QStringLiteral("nyperson: Ny Person"));
        Shown shown;
        const auto run = app().runEditor({remember(shown), chooseType('F'), pressOk()});
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(shown.title, QString());
        QCOMPARE(shown.type, QString());
        // Ny Person becomes new caretaker 5, and rows 30 and 31 keep their values.
        QCOMPARE(caretakerValue(5, "VARDGIVARE").toString(), QStringLiteral("Ny Person"));
        QCOMPARE(caretakerValue(30, "VARDGIVARE").toString(), QString());
        QVERIFY(caretakerValue(30, "ADUSERNAME").isNull());
        QCOMPARE(caretakerValue(31, "VARDGIVARE").toString(), QStringLiteral("Tom Text"));
        QCOMPARE(caretakerValue(31, "ADUSERNAME").toString(), QString());
    }

    // A user without a full name looks for caretakers whose name is an empty text: the
    // name itself is empty here, not a condition switched off.
    void emptyFullNameLooksForAnEmptyName() {
        app().exec(
            QStringLiteral("INSERT INTO VARDGIVARE (VARDGIVARENR, VARDGIVARE, TYP) VALUES "
                           "(30, '', 1)"));
        // Nothing follows the colon, so the full name is empty.
        app().selectUser(QStringLiteral("anna: "));
        Shown shown;
        const auto run = app().runEditor({remember(shown), pressOk()});
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(shown.name, QString());
        // Row 30 is matched by its empty name and linked to the key; no number is drawn, so the
        // counter stays at 4. Type 1 shows as Läkare.
        QCOMPARE(shown.type, QStringLiteral("Läkare"));
        QCOMPARE(caretakerValue(30, "ADUSERNAME").toString(), QStringLiteral("CLINIC\\anna"));
        QCOMPARE(app().counter("VARDGIVARE", "vardgivarenr"), 4);
    }

    // ADUSERNAME holds 40 characters: a longer key is refused, not cut.
    void accountKeyLength_data() {
        QTest::addColumn<int>("keyLength");
        QTest::newRow("40 characters") << 40;
        QTest::newRow("41 characters") << 41;
    }
    void accountKeyLength() {
        QFETCH(int, keyLength);
        // "CLINIC" plus a backslash is 7 characters, so keyLength − 7 letters give a key of
        // exactly keyLength; for example, 33 letters give 40.
        const QString account = QString(keyLength - 7, QLatin1Char('a'));
        const QString key = CaretakerWindow::kDomain + QLatin1Char('\\') + account;
        QCOMPARE(key.size(), keyLength);
        app().selectUser(account + QStringLiteral(": Lång Användare"));
        const Tables before = tables();
        Shown shown;
        const auto run = app().runEditor({remember(shown), chooseType('L'), pressOk()});
        QVERIFY(!run.leftOpen);
        if (keyLength <= 40) {
            QCOMPARE(run.messages, QStringList());
            QCOMPARE(caretakerValue(5, "ADUSERNAME").toString(), key);
            return;
        }
        // A 41-character key gives the too-long message and then the failure message on OK, and
        // the editor opens empty.
        QCOMPARE(run.messages.size(), 2);
        QCOMPARE(run.messages.value(0), ct::accountKeyTooLongText(key));
        QVERIFY(run.messages.value(0).contains(key));
        QVERIFY(run.messages.value(1).startsWith(kLookupFailed));
        QCOMPARE(shown.name, QString());
        QCOMPARE(shown.key, QString());
        QCOMPARE(tables(), before);
    }

    void postalCodePicture_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Following the picture, three digits are required, then an optional digit or blank, then
        // up to two digits. Refused keystrokes are simply dropped, so "85a232" stores 85232 and a
        // seventh digit is lost.
        QTest::newRow("five digits") << "85232"
                                     << "85232";
        QTest::newRow("three, blank, two") << "852 32"
                                           << "852 32";
        QTest::newRow("three digits") << "852"
                                      << "852";
        QTest::newRow("six digits") << "852321"
                                    << "852321";
        QTest::newRow("seventh refused") << "8523210"
                                         << "852321";
        QTest::newRow("letter refused") << "85a232"
                                        << "85232";
        QTest::newRow("blank after four refused") << "8523 2"
                                                  << "85232";
        QTest::newRow("leading blank refused") << " 85232"
                                               << "85232";
        QTest::newRow("dash refused") << "852-32"
                                      << "85232";
    }
    void postalCodePicture() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        app().selectUser(QStringLiteral("alindqvist: Anna Lindqvist"));
        Shown shown;
        const auto run = app().runEditor(
            {clear("DBEdit12"), type("DBEdit12", typed), remember(shown), pressOk()});
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(shown.postalCode, stored);
        QCOMPARE(caretakerValue(1, "POSTNR").toString(), stored);
    }

    // A code the picture would only let be finished ("12") is not stored: OK says so and the
    // editor stays open on the field.
    void incompletePostalCodeIsRefusedOnOk_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completion");
        // Once completed, 8 + "51 30" gives "851 30" and 12 + "3 45" gives "123 45".
        QTest::newRow("one digit") << "8"
                                   << "51 30";
        QTest::newRow("two digits") << "12"
                                    << "3 45";
    }
    void incompletePostalCodeIsRefusedOnOk() {
        QFETCH(QString, typed);
        QFETCH(QString, completion);
        app().selectUser(QStringLiteral("alindqvist: Anna Lindqvist"));
        const QString before = caretakerValue(1, "POSTNR").toString();
        bool openAfterOk = false;
        bool focusOnCode = false;
        const auto run = app().runEditor({clear("DBEdit12"), type("DBEdit12", typed), pressOk(),
                                          inspect([&](TfrmCareTaker& e) {
                                              openAfterOk = e.isVisible();
                                              focusOnCode = e.focusWidget() == e.DBEdit12;
                                          }),
                                          type("DBEdit12", completion), pressOk()});
        QCOMPARE(run.messages,
                 QStringList{QString::fromUtf8(qmad::caretaker::kPostalCodeIncomplete)});
        QVERIFY(openAfterOk);
        QVERIFY(focusOnCode);
        // The completed code differs from the stored one, so the check below proves that a write
        // happened.
        QVERIFY(before != typed + completion);
        // Completed, the code is stored.
        QCOMPARE(caretakerValue(1, "POSTNR").toString(), typed + completion);
    }

    // Enter in a single-line field presses OK; in the notes it starts a new line.
    void enterInFieldsAndNotes() {
        app().selectUser(QStringLiteral("alindqvist: Anna Lindqvist"));
        Shown afterMemoEnter;
        // Return in the notes adds a line break; Return in the Ort field then presses the default
        // OK and closes the editor.
        const auto run = app().runEditor(
            {type("DBMemo1", QStringLiteral(" A")),
             inspect([](TfrmCareTaker& e) { QTest::keyClick(e.DBMemo1, Qt::Key_Return); }),
             type("DBMemo1", QStringLiteral("B")), remember(afterMemoEnter),
             inspect([](TfrmCareTaker& e) { QTest::keyClick(e.DBEdit13, Qt::Key_Return); })});
        QCOMPARE(run.messages, QStringList());
        QVERIFY(afterMemoEnter.visible);
        QVERIFY(!run.leftOpen);
        // The demo note followed by the typed " A", a CR LF line break and "B".
        QCOMPARE(caretakerValue(1, "NOTE").toString(),
                 QStringLiteral("Ansvarig för röntgenronden. A\r\nB"));
    }

    // Tab walks the fields in reading order and skips Personnr.
    void tabOrder() {
        app().selectUser(QStringLiteral("alindqvist: Anna Lindqvist"));
        QStringList order;
        app().runEditor({inspect([&](TfrmCareTaker& e) {
                             // Key events need the editor to be the active window; if it is not,
                             // the loop records nothing and the comparison fails.
                             e.activateWindow();
                             if (!QTest::qWaitForWindowActive(&e))
                                 return;
                             e.DBEdit4->setFocus();
                             // Fifteen presses visit each of the fifteen tab stops once.
                             for (int i = 0; i < 15; ++i) {
                                 QWidget* focus = QApplication::focusWidget();
                                 if (!focus)
                                     break;
                                 order << focus->objectName();
                                 QTest::keyClick(focus, Qt::Key_Tab);
                             }
                         }),
                         pressCancel()});
        QCOMPARE(order, QStringList({"DBEdit4", "DBEdit1", "DBEdit5", "wwDBLookupCombo1", "DBEdit6",
                                     "DBEdit3", "DBEdit7", "DBEdit12", "DBEdit13", "DBEdit2",
                                     "DBEdit10", "DBEdit11", "DBMemo1", "BitBtn5", "BitBtn7"}));
    }

    // A failing lookup is shown; the editor opens with what the steps before it set up.
    void lookupFailureIsShown() {
        // Without VGTYP the lookup throws; the editor still opens.
        app().exec(QStringLiteral("DROP TABLE VGTYP"));
        app().selectUser(QStringLiteral("alindqvist: Anna Lindqvist"));
        Shown shown;
        const auto run = app().runEditor({remember(shown), pressCancel()});
        QCOMPARE(run.editorsShown, 1);
        QCOMPARE(run.messages.size(), 1);
        QVERIFY2(run.messages.value(0).startsWith(kLookupFailed),
                 qPrintable(run.messages.value(0)));
        // Longer than the prefix, so the database's own error text was appended.
        QVERIFY(run.messages.value(0).size() > kLookupFailed.size());
        QCOMPARE(shown.name, QStringLiteral("Anna Lindqvist"));
        QCOMPARE(shown.signature, QStringLiteral("ALQ"));
    }

    // OK commits the main window's transaction: a revoke made since the last Save becomes
    // final, after the editor has named it and the user chose "Spara allt". "Tillbaka" keeps
    // the editor open with nothing written; without OK the main window's Cancel brings the
    // row back.
    void okCommitsAnEarlierRevoke_data() {
        QTest::addColumn<QStringList>("answers");  // to the question, in turn; then Cancel
        QTest::addColumn<bool>("saved");
        QTest::newRow("editor OK, Spara allt") << QStringList{"Spara allt"} << true;
        QTest::newRow("editor OK, Tillbaka, then Cancel") << QStringList{"Tillbaka"} << false;
        QTest::newRow("editor OK, Tillbaka, OK, Spara allt")
            << QStringList{"Tillbaka", "Spara allt"} << true;
        QTest::newRow("editor Cancel") << QStringList{} << false;
    }
    void okCommitsAnEarlierRevoke() {
        QFETCH(QStringList, answers);
        QFETCH(bool, saved);
        const QString rowCount = QStringLiteral(
            "SELECT COUNT(*) FROM QUILLMORADACCESS WHERE ADUSERORGROUPNAME = 'CLINIC\\eastrom'");
        // A rights row for eastrom with write access 'F', which the main window shows as
        // read-only.
        app().exec(
            QStringLiteral("INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
                           "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('CLINIC\\eastrom', 'L', "
                           "'F', 'F')"));
        app().selectUser(QStringLiteral("eastrom: Erik Åström"));
        TfrmQMADUserMain& w = app().w();
        QVERIFY(w.dbReadOnly->isChecked());
        // Clicking the main window's BitBtn5 leaves a transaction open, with no message.
        QCOMPARE(app().answering([&] { QTest::mouseClick(w.BitBtn5, Qt::LeftButton); }),
                 QStringList());
        QVERIFY(w.DBGetUserADO->inTransaction());
        // Unchecking read-only removes the rights row inside that transaction, without committing
        // it.
        QCOMPARE(app().answering([&] { QTest::keyClick(w.dbReadOnly, Qt::Key_Space); }),
                 QStringList());
        QVERIFY(!w.dbReadOnly->isChecked());

        // The editor's OK pressed once per answer; each question is answered as listed.
        qmad::testsupport::ModalAnswerer answer;
        QList<qmad::testsupport::SeenDialog> questions;
        QList<int> rowsAfterAnswer;
        QList<bool> openAfterAnswer;
        // Inside the editor, OK is pressed once per listed answer while the editor stays open, and
        // each pending-work question is answered with the listed caption.
        answer.act([&](QWidget* dialog) {
            auto* editor = qobject_cast<TfrmCareTaker*>(dialog);
            QVERIFY(editor);
            qmad::testsupport::ModalAnswerer question;
            for (const QString& caption : answers)
                question.pressButton(caption);
            for (int i = 0; i < answers.size() && editor->isVisible(); ++i) {
                QTest::mouseClick(editor->BitBtn5, Qt::LeftButton);
                // Counted on the test's separate connection, so the removal only shows once it has
                // been committed.
                rowsAfterAnswer << app().value(rowCount).toInt();
                openAfterAnswer << editor->isVisible();
            }
            questions = question.seen();
            if (editor->isVisible())
                editor->reject();
        });
        QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
        QCOMPARE(answer.unexpected(), 0);
        QCOMPARE(questions.size(), answers.size());
        for (int i = 0; i < answers.size(); ++i) {
            const auto& question = questions.at(i);
            QCOMPARE(question.objectName, QStringLiteral("PendingWorkQuestion"));
            QVERIFY2(question.text.contains(QStringLiteral("CLINIC\\eastrom (Morvik): borttagen "
                                                           "rättighet")),
                     qPrintable(question.text));
            // "Tillbaka" writes nothing and leaves the editor open.
            const bool back = answers.at(i) == QLatin1String("Tillbaka");
            QCOMPARE(rowsAfterAnswer.value(i), back ? 1 : 0);
            QCOMPARE(openAfterAnswer.value(i), back);
        }
        QVERIFY(w.DBGetUserADO->inTransaction());
        // The main window's Cancel then drops whatever is still uncommitted.
        QCOMPARE(app().answering([&] { QTest::mouseClick(w.BitBtn7, Qt::LeftButton); }),
                 QStringList());

        // 0 rows only when the editor's OK committed; otherwise Cancel brought the rights row
        // back.
        QCOMPARE(app().value(rowCount).toInt(), saved ? 0 : 1);
        // Caretaker 2 ends up linked to eastrom only when the editor's OK committed.
        QCOMPARE(caretakerValue(2, "ADUSERNAME").toString(),
                 saved ? QStringLiteral("CLINIC\\eastrom") : QString());
    }

    // Without changes waiting in the transaction OK asks nothing.
    void okWithNothingPendingAsksNothing() {
        app().selectUser(QStringLiteral("eastrom: Erik Åström"));
        // With nothing pending, OK asks no question, and caretaker 2, found by name, is linked.
        const auto run = app().runEditor({pressOk()});
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(caretakerValue(2, "ADUSERNAME").toString(), QStringLiteral("CLINIC\\eastrom"));
    }
};

QTEST_MAIN(CaretakerEditorTest)
#include "tst_caretakereditor.moc"
