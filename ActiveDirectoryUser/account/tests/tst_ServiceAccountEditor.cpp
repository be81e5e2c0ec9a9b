// The service account editor, opened from the main window's "Add/Edit AD-user..." on a
// product database of a temporary embedded server; the account tree holds entries as a
// domain search would list them.
#include <QtTest>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "BlowfishKey.h"
#include "DbConnection.h"
#include "LbClass.h"
#include "ModalAnswerer.h"
#include "RightsWindow.h"
#include "Uactivediruser.h"
#include "Windows1252Codec.h"

using qmad::testsupport::ModalAnswerer;

namespace {

// The two columns exactly as stored, still enciphered.
struct StoredRow {
    QString userName;
    QString password;
};

// Entry texts in the account tree's form, account name, colon, display name; bob has an empty
// display name.
const QString kAlice = QStringLiteral("alice: Alice Andersson");
const QString kBob = QStringLiteral("bob: ");

// The next control that Tab reaches.
QWidget* nextTabStop(QWidget* from) {
    QWidget* w = from->nextInFocusChain();
    while (w != from && !(w->focusPolicy() & Qt::TabFocus))
        w = w->nextInFocusChain();
    return w;
}

}  // namespace

class tst_ServiceAccountEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void editorShowsTheSelectedNameAndAMaskedEmptyPassword();
    void okOnAnEmptyTableInsertsTheEncipheredAccount();
    void okReplacesAnotherAccountsRow();
    void emptyPasswordIsStoredAsTheEmptyTextAndReadsBackEmpty();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void valueLengthsAtTheColumnLimit_data();
    void valueLengthsAtTheColumnLimit();
    void characterOutsideWindows1252IsRefusedWithoutShowingIt();
    void failingSaveShowsTheMessageAndCloses();
    void okNamesTheMainWindowsUnsavedRevokeFirst();

private:
    // Opens the editor with BitBtn8 and runs `drive` on it while it is shown; returns the
    // texts of the message boxes shown meanwhile (answered with OK).
    QStringList withEditor(const std::function<void(TfrmActiveDirUser&)>& drive);
    // Reads the table through the server, not the window's connection, so only committed rows
    // show.
    QList<StoredRow> storedRows();
    QString encipher(const QString& text);
    QString decipher(const QString& stored);
    void storeRow(const QString& userName, const QString& password);
    void openWindow(const QList<RightsWindow::Entry>& entries = {{kAlice}, {kBob}});

    // Recreated in init for each test function, so every slot starts with a fresh server and
    // window.
    std::unique_ptr<RightsWindow> window_;
    // Whether ACTIVEDIRUSER was created in this test; storeRow creates it only on the first call.
    bool rowsPrepared_ = false;
};

void tst_ServiceAccountEditor::init() {
    window_ = std::make_unique<RightsWindow>();
    rowsPrepared_ = false;
}

void tst_ServiceAccountEditor::cleanup() {
    window_.reset();
}

void tst_ServiceAccountEditor::openWindow(const QList<RightsWindow::Entry>& entries) {
    QVERIFY(window_->open(entries));
    window_->select(0);
    QVERIFY(window_->w().BitBtn8->isEnabled());
}

// The table is created only when a row is stored, so tests that store nothing open the window with
// no table beforehand.
void tst_ServiceAccountEditor::storeRow(const QString& userName, const QString& password) {
    // Before the database is opened: the opening keeps an existing table.
    auto& server = window_->server();
    if (!rowsPrepared_) {
        // The key spans both columns, so the enciphered name and password together identify a row.
        server.exec(RightsWindow::kDatabase,
                    "CREATE TABLE ACTIVEDIRUSER (QMUSERNAME varchar(255) NOT NULL, "
                    "QMPASSWORD varchar(255) NOT NULL, PRIMARY KEY (QMUSERNAME, QMPASSWORD))");
        rowsPrepared_ = true;
    }
    server.exec(RightsWindow::kDatabase,
                QStringLiteral("INSERT INTO ACTIVEDIRUSER VALUES ('%1', '%2')")
                    .arg(encipher(userName), encipher(password)));
}

// The text is turned into Windows-1252 bytes, enciphered, and the cipher text is kept byte for
// byte as a Latin-1 string, the form compared with the stored column.
QString tst_ServiceAccountEditor::encipher(const QString& text) {
    // The key the main window uses when journal.ini names none.
    TLbBlowfish cipher;
    cipher.SetKey(DefaultBlowfishKey());
    return QString::fromLatin1(cipher.EncryptString(ToWindows1252(text)));
}

QString tst_ServiceAccountEditor::decipher(const QString& stored) {
    // Deciphers with the window's own cipher object, so a match with encipher() also shows that
    // the window uses the default key.
    return FromWindows1252(window_->w().LbBlowfish1->DecryptString(stored.toStdString()));
}

QList<StoredRow> tst_ServiceAccountEditor::storedRows() {
    QList<StoredRow> rows;
    for (const QVariantList& r : window_->server().rows(
             RightsWindow::kDatabase, "SELECT QMUSERNAME, QMPASSWORD FROM ACTIVEDIRUSER")) {
        rows << StoredRow{r.value(0).toString(), r.value(1).toString()};
    }
    return rows;
}

// The answerer is set before the click because the editor opens modally and the click returns only
// after it closes; any other dialog is closed with a warning, and an editor left open by `drive`
// is cancelled.
QStringList tst_ServiceAccountEditor::withEditor(
    const std::function<void(TfrmActiveDirUser&)>& drive) {
    ModalAnswerer editor;
    editor.act([&](QWidget* dialog) {
        auto* e = qobject_cast<TfrmActiveDirUser*>(dialog);
        if (!e) {
            qWarning("not the editor: %s", dialog->metaObject()->className());
            dialog->close();
            return;
        }
        drive(*e);
        if (e->isVisible()) {
            qWarning("the editor was left open; closed with Cancel");
            QTest::mouseClick(e->BitBtn7, Qt::LeftButton);
        }
    });
    QTest::mouseClick(window_->w().BitBtn8, Qt::LeftButton);
    editor.waitUntilAnswered();
    // The returned list is always empty; the tests collect messages with answeringMessages inside
    // `drive`.
    return {};
}

// Messages shown by the editor while `drive` runs: answered by a second answerer, since the
// first one is busy driving the editor.
static QStringList answeringMessages(const std::function<void()>& action, int expected = 1) {
    ModalAnswerer messages;
    for (int i = 0; i < expected; ++i)
        messages.pressOk();
    action();
    QStringList texts;
    for (const auto& seen : messages.seen())
        texts << QString(seen.text).replace('\r', '\n');
    return texts;
}

// The name field shows the selected entry's account part, read-only; with an empty table the
// password is empty and masked. Escape closes without writing.
void tst_ServiceAccountEditor::editorShowsTheSelectedNameAndAMaskedEmptyPassword() {
    openWindow();
    window_->select(1);  // bob
    withEditor([](TfrmActiveDirUser& e) {
        QCOMPARE(e.windowTitle(), QString("Edit Active Directory User"));
        QCOMPARE(e.edQMUsername->text(), QString("bob"));
        QVERIFY(e.edQMUsername->isReadOnly());
        QCOMPARE(e.edQMPassword->text(), QString());
        QCOMPARE(e.edQMPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(e.GroupBox1->title(), QString("Active Directory användarens namn och lösenord"));
        QCOMPARE(e.Label2->text(), QString("Username: (from AD)"));
        QCOMPARE(e.Label6->text(), QString("Lösenord:"));
        QCOMPARE(e.BitBtn1->text(), QString("Testa användaren..."));
        QVERIFY(e.BitBtn5->isDefault());
        // Tab order and window size are pinned here so a change to the form's layout shows up.
        QCOMPARE(e.size(), QSize(276, 201));
        // Tab order: name, password, test, OK, Cancel.
        QCOMPARE(nextTabStop(e.edQMUsername), e.edQMPassword);
        QCOMPARE(nextTabStop(e.edQMPassword), e.BitBtn1);
        QCOMPARE(nextTabStop(e.BitBtn1), e.BitBtn5);
        QCOMPARE(nextTabStop(e.BitBtn5), e.BitBtn7);
        QTest::keyClick(&e, Qt::Key_Escape);
    });
    QVERIFY(storedRows().isEmpty());
}

void tst_ServiceAccountEditor::okOnAnEmptyTableInsertsTheEncipheredAccount() {
    openWindow();
    QStringList messages;
    withEditor([&](TfrmActiveDirUser& e) {
        QCOMPARE(e.edQMUsername->text(), QString("alice"));
        QCOMPARE(e.edQMPassword->text(), QString());
        QTest::keyClicks(e.edQMPassword, "Al1ce!Passw");
        // insert() puts the character straight into the field, since keyClicks can only type what
        // the keyboard gives directly.
        e.edQMPassword->insert(QString::fromUtf8("ö"));  // typed with a dead key
        QTest::keyClicks(e.edQMPassword, "rd");
        // Return in the password field triggers the default OK button, and no message may appear.
        messages = answeringMessages([&] { QTest::keyClick(e.edQMPassword, Qt::Key_Return); }, 0);
    });
    QCOMPARE(messages, QStringList());
    const QList<StoredRow> rows = storedRows();  // read through another connection: committed
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].userName, encipher("alice"));
    QCOMPARE(rows[0].password, encipher(QString::fromUtf8("Al1ce!Passwörd")));
    QCOMPARE(decipher(rows[0].password), QString::fromUtf8("Al1ce!Passwörd"));
    // The window's connection is still in a transaction after the commit, so OK must commit and
    // start a new one.
    QVERIFY(window_->w().DBGetUserADO->inTransaction());

    // The same values again write the same texts.
    withEditor([&](TfrmActiveDirUser& e) {
        QCOMPARE(e.edQMPassword->text(), QString::fromUtf8("Al1ce!Passwörd"));
        QTest::mouseClick(e.BitBtn5, Qt::LeftButton);
    });
    const QList<StoredRow> again = storedRows();
    QCOMPARE(again.size(), 1);
    QCOMPARE(again[0].userName, rows[0].userName);
    QCOMPARE(again[0].password, rows[0].password);
}

// With one row stored for bob, the editor shows the selected entry's name with the stored
// password, and OK leaves a single row for the new account instead of adding a second.
void tst_ServiceAccountEditor::okReplacesAnotherAccountsRow() {
    storeRow("bob", "B0b!Passw0rd");
    openWindow();
    withEditor([&](TfrmActiveDirUser& e) {
        QCOMPARE(e.edQMUsername->text(), QString("alice"));
        QCOMPARE(e.edQMPassword->text(), QString("B0b!Passw0rd"));  // the stored account's
        e.edQMPassword->selectAll();
        QTest::keyClicks(e.edQMPassword, "Al1ce!Passw0rd");
        QTest::mouseClick(e.BitBtn5, Qt::LeftButton);
    });
    const QList<StoredRow> rows = storedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].userName, encipher("alice"));
    QCOMPARE(rows[0].password, encipher("Al1ce!Passw0rd"));
}

void tst_ServiceAccountEditor::emptyPasswordIsStoredAsTheEmptyTextAndReadsBackEmpty() {
    storeRow("alice", "old");
    openWindow();
    withEditor([&](TfrmActiveDirUser& e) {
        QCOMPARE(e.edQMPassword->text(), QString("old"));
        e.edQMPassword->clear();
        QTest::mouseClick(e.BitBtn5, Qt::LeftButton);
    });
    const QList<StoredRow> rows = storedRows();
    QCOMPARE(rows.size(), 1);
    // An empty password is stored as the 12-character cipher text of the empty string, not as an
    // empty column, and reopening shows it as an empty field.
    QCOMPARE(rows[0].password.size(), 12);
    QCOMPARE(rows[0].password, encipher(""));
    withEditor([&](TfrmActiveDirUser& e) {
        QCOMPARE(e.edQMPassword->text(), QString());
        QTest::mouseClick(e.BitBtn7, Qt::LeftButton);
    });
}

// `how` chooses the way the editor is closed without OK; only the Cancel button is tried with a
// stored row.
void tst_ServiceAccountEditor::cancelWritesNothing_data() {
    QTest::addColumn<bool>("withStoredRow");
    QTest::addColumn<int>("how");  // 0 Cancel button, 1 Esc, 2 close box
    QTest::newRow("empty table, Cancel") << false << 0;
    QTest::newRow("empty table, Esc") << false << 1;
    QTest::newRow("empty table, close box") << false << 2;
    QTest::newRow("stored row, Cancel") << true << 0;
}

// The table must be the same row for row after typing and closing, and reopening must show the
// stored password, not the typed one.
void tst_ServiceAccountEditor::cancelWritesNothing() {
    QFETCH(bool, withStoredRow);
    QFETCH(int, how);
    if (withStoredRow)
        storeRow("bob", "B0b!Passw0rd");
    openWindow();
    const QList<StoredRow> before = storedRows();
    withEditor([&](TfrmActiveDirUser& e) {
        e.edQMPassword->selectAll();
        QTest::keyClicks(e.edQMPassword, "typed");
        if (how == 0)
            QTest::mouseClick(e.BitBtn7, Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(e.edQMPassword, Qt::Key_Escape);
        else
            e.close();
    });
    const QList<StoredRow> after = storedRows();
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].userName, before[i].userName);
        QCOMPARE(after[i].password, before[i].password);
    }
    // Reopening after the cancel shows the stored password again, not the typed one.
    withEditor([&](TfrmActiveDirUser& e) {
        QCOMPARE(e.edQMPassword->text(), withStoredRow ? QString("B0b!Passw0rd") : QString());
        QTest::mouseClick(e.BitBtn7, Qt::LeftButton);
    });
}

// 183 is the last length accepted; the rows check it and one byte more for each field, and a far
// longer password.
void tst_ServiceAccountEditor::valueLengthsAtTheColumnLimit_data() {
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("passwordLength");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("password 183 bytes") << 5 << 183 << true;
    QTest::newRow("password 184 bytes") << 5 << 184 << false;
    QTest::newRow("password 300 bytes") << 5 << 300 << false;
    QTest::newRow("name 183 bytes") << 183 << 8 << true;
    QTest::newRow("name 184 bytes") << 184 << 8 << false;
}

void tst_ServiceAccountEditor::valueLengthsAtTheColumnLimit() {
    QFETCH(int, nameLength);
    QFETCH(int, passwordLength);
    QFETCH(bool, accepted);
    // Names and passwords of 8-bit characters: one byte each in Windows-1252.
    const QString name = QString(nameLength - 1, QChar(u'ä')) + u'n';
    const QString password = QString(passwordLength, QChar(u'p'));
    openWindow({{name + ": Lång"}});
    QStringList messages;
    bool openAfterOk = false;
    withEditor([&](TfrmActiveDirUser& e) {
        QCOMPARE(e.edQMUsername->text(), name);
        e.edQMPassword->setText(password);
        // A refused length is expected to show one message, an accepted one none.
        messages = answeringMessages([&] { QTest::mouseClick(e.BitBtn5, Qt::LeftButton); },
                                     accepted ? 0 : 1);
        openAfterOk = e.isVisible();
        if (openAfterOk)
            QTest::mouseClick(e.BitBtn7, Qt::LeftButton);
    });
    const QList<StoredRow> rows = storedRows();
    if (accepted) {
        QCOMPARE(messages, QStringList());
        QVERIFY(!openAfterOk);
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].userName.size() <= 255);
        QVERIFY(rows[0].password.size() <= 255);
        QCOMPARE(decipher(rows[0].userName), name);
        QCOMPARE(decipher(rows[0].password), password);
    } else {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains("för långt") && messages[0].contains("183"),
                 qPrintable(messages[0]));
        QVERIFY(!messages[0].contains(password));
        QVERIFY(openAfterOk);  // the values can be corrected
        QCOMPARE(rows.size(), 0);
    }
}

// Ł has no Windows-1252 form, so OK is refused with one message; the message must show neither the
// character nor the password, the editor stays open and no row is written.
void tst_ServiceAccountEditor::characterOutsideWindows1252IsRefusedWithoutShowingIt() {
    openWindow();
    QStringList messages;
    withEditor([&](TfrmActiveDirUser& e) {
        e.edQMPassword->insert(QString::fromUtf8("Łódź7"));
        messages = answeringMessages([&] { QTest::mouseClick(e.BitBtn5, Qt::LeftButton); });
        QVERIFY(e.isVisible());
        QTest::mouseClick(e.BitBtn7, Qt::LeftButton);
    });
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Lösenordet innehåller ett tecken"), qPrintable(messages[0]));
    QVERIFY(!messages[0].contains(QString::fromUtf8("Ł")));
    QVERIFY(!messages[0].contains(QString::fromUtf8("Łódź7")));
    QCOMPARE(storedRows().size(), 0);
}

void tst_ServiceAccountEditor::failingSaveShowsTheMessageAndCloses() {
    openWindow();
    // The table disappears behind the tool's back: the post fails.
    window_->server().exec(RightsWindow::kDatabase, "DROP TABLE ACTIVEDIRUSER");
    QStringList messages;
    bool openAfterOk = true;
    withEditor([&](TfrmActiveDirUser& e) {
        QTest::keyClicks(e.edQMPassword, "Secret99");
        messages = answeringMessages([&] { QTest::mouseClick(e.BitBtn5, Qt::LeftButton); });
        openAfterOk = e.isVisible();
    });
    QCOMPARE(messages.size(), 1);
    // The message is the fixed text, a blank line, then further detail; it must not contain the
    // typed password, and the editor closes after it.
    QVERIFY2(messages[0].startsWith(QString::fromUtf8(qmad::account::kSaveFailed) + "\n\n"),
             qPrintable(messages[0]));
    QVERIFY(messages[0].size() > QString::fromUtf8(qmad::account::kSaveFailed).size() + 2);
    QVERIFY(!messages[0].contains("Secret99"));
    QVERIFY(!openAfterOk);
}

// OK commits the whole transaction: a revoke waiting in it is named first. "Tillbaka" keeps the
// editor open with nothing written; "Spara allt" saves the account and the revoke.
void tst_ServiceAccountEditor::okNamesTheMainWindowsUnsavedRevokeFirst() {
    QVERIFY(window_->open({{kAlice}, {kBob}}));
    // A rights row stored and saved, then un-ticked with dbReadOnly, leaves a revoke waiting in
    // the window's transaction; neither step may show a message.
    window_->storeRow(QStringLiteral("CLINIC\\alice"), QStringLiteral("Ordinary"));
    window_->select(0);
    TfrmQMADUserMain& w = window_->w();
    QVERIFY(w.dbReadOnly->isChecked());
    QCOMPARE(answeringMessages([&] { window_->save(); }, 0), QStringList());
    QCOMPARE(answeringMessages([&] { RightsWindow::press(w.dbReadOnly); }, 0), QStringList());
    QVERIFY(!w.dbReadOnly->isChecked());

    bool openAfterBack = false;
    int storedAfterBack = -1;
    QList<qmad::testsupport::SeenDialog> questions;
    ModalAnswerer answer;
    answer.act([&](QWidget* dialog) {
        auto* e = qobject_cast<TfrmActiveDirUser*>(dialog);
        QVERIFY(e);
        QTest::keyClicks(e->edQMPassword, "Al1ce!Passw0rd");
        // The question answerer lives inside the editor's handler because the question opens while
        // the editor is already modal; its first answer goes back, its second saves everything.
        ModalAnswerer question;
        question.pressButton(QStringLiteral("Tillbaka"));
        question.pressButton(QStringLiteral("Spara allt"));
        QTest::mouseClick(e->BitBtn5, Qt::LeftButton);
        openAfterBack = e->isVisible();
        // After going back nothing may be written, so the table still has no row while the editor
        // is open.
        storedAfterBack = int(storedRows().size());
        QTest::mouseClick(e->BitBtn5, Qt::LeftButton);
        questions = question.seen();
        if (e->isVisible())
            e->reject();
    });
    QTest::mouseClick(w.BitBtn8, Qt::LeftButton);
    // No dialog other than the editor may open, and both OK clicks must ask the same question
    // naming the pending revoke.
    QCOMPARE(answer.unexpected(), 0);
    QCOMPARE(questions.size(), 2);
    for (const auto& q : questions) {
        QCOMPARE(q.objectName, QStringLiteral("PendingWorkQuestion"));
        QVERIFY2(q.text.contains(QStringLiteral("CLINIC\\alice (Morvik): borttagen rättighet")),
                 qPrintable(q.text));
    }
    QVERIFY(openAfterBack);
    QCOMPARE(storedAfterBack, 0);
    QCOMPARE(storedRows().size(), 1);
    // After Spara allt the account row is stored and the un-ticked right is gone, so one commit
    // carried both.
    QCOMPARE(window_->rightsRows().size(), 0);  // the revoke was saved with it
}

QTEST_MAIN(tst_ServiceAccountEditor)
#include "tst_ServiceAccountEditor.moc"
