// The windows as a screen reader meets them: their accessible interfaces, walked from the
// window down through Qt's accessibility API, on a real embedded database and on this
// machine's accounts read from fixture files.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "ADHelper.h"
#include "CaretakerWindow.h"
#include "DBEdit.h"
#include "DBMemo.h"
#include "DomainWindow.h"
#include "SearchProgress.h"
#include "Uactivediruser.h"
#include "Ucaretaker.h"
#include "Utestaduser.h"

using namespace steps;

namespace {

// Every interface below the window, children before siblings, as a reader walks them.
QList<QAccessibleInterface*> walk(QWidget* window) {
    // Uses pending as a queue: takeFirst with append visits every interface of one depth before
    // any deeper one, starting from the window's own interface.
    QList<QAccessibleInterface*> found;
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface* iface = pending.takeFirst();
        // The window's query and child(i) can yield null or invalid interfaces; those and their
        // subtrees are skipped.
        if (!iface || !iface->isValid())
            continue;
        found.append(iface);
        for (int i = 0; i < iface->childCount(); ++i)
            pending.append(iface->child(i));
    }
    return found;
}

// The interface the walk reaches for a widget of the window (null when it is not reached).
QAccessibleInterface* reached(QWidget* window, const QString& objectName) {
    // Returns the first match in walk order; a widget the accessibility tree does not contain
    // yields null even if it exists.
    for (QAccessibleInterface* iface : walk(window)) {
        if (iface->object() && iface->object()->objectName() == objectName)
            return iface;
    }
    return nullptr;
}

bool insideComboBox(const QObject* object) {
    // Climbs every ancestor, not just the parent, so controls nested deeper inside a drop-down box
    // are also recognised.
    for (const QObject* o = object->parent(); o; o = o->parent()) {
        if (qobject_cast<const QComboBox*>(o))
            return true;
    }
    return false;
}

// The name a reader announces for a field: the label it is labelled by (the relation through
// which readers on this platform name drop-down boxes, whose name is their value), else
// its own accessible name. A group box around it does not count as its label.
QString announced(QAccessibleInterface* iface) {
    // Only a QLabel on the other end of a Label relation counts, and the first one found wins;
    // with none, the field's own accessible name is used.
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
        if (other && qobject_cast<QLabel*>(other->object()))
            return other->text(QAccessible::Name);
    }
    return iface->text(QAccessible::Name);
}

// Input fields the walk reaches that have no accessible name at all.
QStringList unnamedFields(QWidget* window) {
    QStringList unnamed;
    for (QAccessibleInterface* iface : walk(window)) {
        QObject* o = iface->object();
        // Parts of a drop-down box, such as its line edit, are skipped, because the box itself is
        // checked as one field.
        if (!o || !o->isWidgetType() || insideComboBox(o))
            continue;
        const bool field = qobject_cast<QLineEdit*>(o) || qobject_cast<QComboBox*>(o) ||
                           qobject_cast<QPlainTextEdit*>(o) || qobject_cast<QAbstractItemView*>(o);
        // Trimming makes a name of only spaces count as missing, as a reader would say nothing for
        // it.
        if (field && announced(iface).trimmed().isEmpty())
            unnamed << o->objectName();
    }
    return unnamed;
}

// "field=name" for each field, as the reader announces it.
QStringList namesOf(QWidget* window, const QStringList& fields) {
    QStringList names;
    for (const QString& field : fields) {
        QAccessibleInterface* iface = reached(window, field);
        // A field the walk never reaches still gives an entry, so a comparison with expected shows
        // it by name instead of shifting the list.
        names << field + QLatin1Char('=') +
                     (iface ? announced(iface) : QStringLiteral("<not reached>"));
    }
    return names;
}

// The fields of a window, each with the text of its label as the window shows it.
using Labelled = QList<std::pair<const char*, const char*>>;

// Builds the same field=label strings that namesOf produces, so the two lists compare directly.
QStringList expected(const Labelled& fields) {
    QStringList names;
    for (const auto& [field, label] : fields)
        names << QString::fromUtf8(field) + QLatin1Char('=') + QString::fromUtf8(label);
    return names;
}

QStringList fieldNames(const Labelled& fields) {
    QStringList names;
    for (const auto& [field, label] : fields)
        names << QString::fromUtf8(field);
    return names;
}

// The focus chain from the first field by Tab: the object names, until it comes round.
QStringList tabChain(QWidget* window, QWidget* first, int steps) {
    // Records the focused widget before each Tab, so the list holds steps names starting with
    // first; it repeats names once Tab comes back round to the start.
    QStringList chain;
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < steps; ++i) {
        QWidget* focus = window->focusWidget();
        chain << (focus ? focus->objectName() : QStringLiteral("<none>"));
        // With no focus widget the key goes to the window, so the chain can pick up again.
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return chain;
}

// crypt(3) SHA-512 hash of "S3cret!pw".
const char* kHash =
    "$6$Qm4dSalt$nNjKq3ctaL4s.MowwJ2qMfpGk5.wvShcdsJYDvCW9wZqNsWe4WouQxOq84OejSxQ7H3a."
    "m2K67F3SXMmTqIiP.";

}  // namespace

// Each test builds its own window through CaretakerWindow or DomainWindow and checks what Qt's
// accessibility interfaces report for it rather than the widgets directly.
class tst_Accessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindowFieldsByLabel();
    void serviceAccountEditorFieldsByLabel();
    void testWindowFieldsByLabel();
    void caretakerEditorFieldsByLabel();
    void treeEntriesTellKindAndState();
    void textSetByAssistiveTechnologyIsStored_data();
    void textSetByAssistiveTechnologyIsStored();
    void fieldsWithoutRecordAreReadOnly();
    void caretakerPersonnrByKeyboard();

private:
    void writeAccountFiles();
    // Kept for the whole test case, so the files written in initTestCase last through every test.
    QTemporaryDir accountFiles_;
};

void tst_Accessibility::initTestCase() {
    // The directory library must be bound before any window logs in; the test case stops here if
    // it is unavailable.
    qmad::adsi::ADsBindLibrary();
    QVERIFY(qmad::adsi::ADsAvailable());
    // An hour's delay, 3600 seconds in milliseconds, keeps the search progress dialog from
    // appearing during any search in these tests.
    qmad::directory::SearchProgress::setShowDelay(3600 * 1000);
    writeAccountFiles();
}

void tst_Accessibility::writeAccountFiles() {
    auto write = [this](const char* name, const QByteArray& text) {
        QFile f(accountFiles_.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Four accounts in passwd format; the names with å and ä are written as their UTF-8 bytes.
    write("passwd",
          "anna:x:1001:1001:Anna Berg:/home/anna:/bin/bash\n"
          "l\xc3\xa5st:x:1004:1004:L\xc3\xa5st Konto:/home/last:/bin/sh\n"
          "gammal:x:1005:1005:Gammal Konto:/home/gammal:/bin/sh\n"
          "svc:x:1006:1006:Tj\xc3\xa4nstekonto:/home/svc:/bin/sh\n");
    // One group, Personal, with anna as its member; the tree shows it in upper case.
    write("group", "Personal:x:2000:anna\n");
    // In the shadow format a leading ! locks the password, and the eighth field, set to 1 only for
    // gammal, is the expiry day counted from 1970, long past.
    const QByteArray hash(kHash);
    // "låst" has a locked password, "gammal" expired long ago (disabled).
    write("shadow", "anna:" + hash + ":19000:0:99999:7:::\n" + "l\xc3\xa5st:!" + hash +
                        ":19000:0:99999:7:::\n" + "gammal:" + hash + ":19000:0:99999:7::1:\n" +
                        "svc:" + hash + ":19000:0:99999:7:::\n");
}

void tst_Accessibility::mainWindowFieldsByLabel() {
    CaretakerWindow app;
    QVERIFY(app.open());
    TfrmQMADUserMain& w = app.w();
    // Each field is paired with the label text the window shows; edUsername and Edit1, like
    // edPassword and Edit2, carry the same label texts.
    const Labelled fields = {{"ComboBox1", "SQL-Server:"},
                             {"edUsername", "Användarnamn:"},
                             {"edPassword", "Lösenord:"},
                             {"Edit3", "NT-domän:"},
                             {"Edit1", "Användarnamn:"},
                             {"Edit2", "Lösenord:"},
                             {"Edit4", "Sök:"},
                             {"ComboBox3", "Sätt rättigheter för:"},
                             {"DBComboBox1", "Användartyp:"}};
    // Every field must be reached by the walk and announced by exactly its visible label.
    QCOMPARE(namesOf(&w, fieldNames(fields)), expected(fields));
    // Typing a server goes into the drop-down box's own line edit: it carries the name too.
    QCOMPARE(
        QAccessible::queryAccessibleInterface(w.ComboBox1->lineEdit())->text(QAccessible::Name),
        QStringLiteral("SQL-Server:"));
    QCOMPARE(unnamedFields(&w), QStringList());
    // From the keyboard alone: Tab reaches every stage's fields and the bottom buttons.
    const QStringList chain = tabChain(&w, w.ComboBox1, 60);
    // Sixty Tab steps from ComboBox1; only the presence of each listed name is checked, not their
    // order.
    for (const char* name : {"edUsername", "edPassword", "BitBtn1", "ComboBox2", "BitBtn2", "Edit3",
                             "BitBtn6", "RadioButton1", "Edit4", "cbAlreadyRights", "trUser",
                             "ComboBox3", "DBCheckBox3", "BitBtn5", "BitBtn7", "BitBtn3"})
        QVERIFY2(chain.contains(QLatin1String(name)), qPrintable(chain.join(u' ')));
}

void tst_Accessibility::serviceAccountEditorFieldsByLabel() {
    CaretakerWindow app;
    QVERIFY(app.open());
    // The service account editor is built with the main window as its parent and shown before its
    // interfaces are walked.
    TfrmActiveDirUser editor(&app.w());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const Labelled fields = {{"edQMUsername", "Username: (from AD)"},
                             {"edQMPassword", "Lösenord:"}};
    QCOMPARE(namesOf(&editor, fieldNames(fields)), expected(fields));
    QCOMPARE(unnamedFields(&editor), QStringList());
    // From the keyboard alone: Tab visits both fields and every button.
    QCOMPARE(tabChain(&editor, editor.edQMUsername, 6),
             QStringList({"edQMUsername", "edQMPassword", "BitBtn1", "BitBtn5", "BitBtn7",
                          "edQMUsername"}));
}

void tst_Accessibility::testWindowFieldsByLabel() {
    CaretakerWindow app;
    QVERIFY(app.open());
    TfrmTestAdUser test(&app.w());
    test.show();
    QVERIFY(QTest::qWaitForWindowExposed(&test));
    const Labelled fields = {{"Edit1", "Domain:"},
                             {"Edit3", "AD-Username:"},
                             {"Edit4", "AD-Password:"},
                             {"Edit2", "Selection:"},
                             {"ComboBox1", "AD-User to retrieve info about:"}};
    QCOMPARE(namesOf(&test, fieldNames(fields)), expected(fields));
    QCOMPARE(unnamedFields(&test), QStringList());
    // Every field and button is reached by Tab.
    const QStringList chain = tabChain(&test, test.Edit1, 12);
    // Twelve Tab steps from Edit1; only the presence of each of the eight listed widgets is
    // checked, not their order.
    for (const char* name :
         {"Edit1", "Edit3", "Edit4", "Button2", "Edit2", "ComboBox1", "Button1", "BitBtn5"})
        QVERIFY2(chain.contains(QLatin1String(name)), qPrintable(chain.join(u' ')));
}

void tst_Accessibility::caretakerEditorFieldsByLabel() {
    CaretakerWindow app;
    QVERIFY(app.open());
    // The entry text is user name, colon, full name, as the tree shows it.
    app.selectUser(QStringLiteral("eastrom: Erik Åström"));
    QStringList names, unnamed;
    const Labelled fields = {{"DBEdit4", "Name: (from AD)"},
                             {"DBEdit1", "Username: (from AD)"},
                             {"DBEdit4e", "Personnr:"},
                             {"DBEdit5", "Titel:"},
                             {"wwDBLookupCombo1", "Vårdgivartyp:"},
                             {"DBEdit6", "Adress:"},
                             {"DBEdit3", "Signatur kod:"},
                             {"DBEdit7", "CoAdress:"},
                             {"DBEdit12", "Postnr:"},
                             {"DBEdit13", "Ort:"},
                             {"DBEdit2", "E-post:"},
                             {"DBEdit10", "Tel hem:"},
                             {"DBEdit11", "Tel arb:"},
                             {"DBMemo1", "Övrigt:"}};
    // The editor exists only while runEditor plays its steps, so names are captured inside the
    // inspect step before Cancel closes it.
    const auto run = app.runEditor({inspect([&](TfrmCareTaker& e) {
                                        names = namesOf(&e, fieldNames(fields));
                                        unnamed = unnamedFields(&e);
                                    }),
                                    pressCancel()});
    // Exactly one editor must have opened, or the captured lists would be empty.
    QCOMPARE(run.editorsShown, 1);
    QCOMPARE(names, expected(fields));
    QCOMPARE(unnamed, QStringList());
}

void tst_Accessibility::treeEntriesTellKindAndState() {
    DomainWindow window;
    // svc is stored as a service account, so its tree entry is described as tjänstekonto.
    window.storeServiceAccounts({storedName(QStringLiteral("svc"))});
    QVERIFY(window.openDatabase());
    qmad::adsi::DirectoryOptions options;
    // The local directory reads these files instead of the machine's own account files.
    options.localPasswdFile = accountFiles_.filePath(QStringLiteral("passwd"));
    options.localGroupFile = accountFiles_.filePath(QStringLiteral("group"));
    options.localShadowFile = accountFiles_.filePath(QStringLiteral("shadow"));
    qmad::adsi::ADsConfigure(options);
    // Login and an empty search must each return an empty list.
    QCOMPARE(window.login(QSysInfo::machineHostName()), QStringList());
    QCOMPARE(window.search(QString()), QStringList());

    // Each entry as the reader announces it: its text, then its description (once the view
    // has laid its rows out, as it has by the time a reader looks).
    QMap<QString, QString> told;
    QTreeView* tree = window.w().trUser;
    // QTRY_VERIFY retries until the tree exposes more than five children, that is until its rows
    // are laid out.
    QTRY_VERIFY(QAccessible::queryAccessibleInterface(tree)->childCount() > 5);
    for (QAccessibleInterface* iface : walk(tree)) {
        // Both roles are collected, so the map holds each row whichever of the two roles it
        // reports, keyed by its name.
        if (iface->role() == QAccessible::Cell || iface->role() == QAccessible::TreeItem)
            told.insert(iface->text(QAccessible::Name), iface->text(QAccessible::Description));
    }
    QCOMPARE(told.value(QStringLiteral("anna: Anna Berg")), QStringLiteral("Användare"));
    QCOMPARE(told.value(QStringLiteral("låst: Låst Konto")), QStringLiteral("Användare, låst"));
    QCOMPARE(told.value(QStringLiteral("gammal: Gammal Konto")),
             QStringLiteral("Användare, inaktiverad"));
    QCOMPARE(told.value(QStringLiteral("svc: Tjänstekonto")),
             QStringLiteral("Användare, tjänstekonto"));
    const QString group = QStringLiteral("PERSONAL: (Local Grupp)");
    // On failure the message lists every collected name, joined by |.
    QVERIFY2(told.contains(group), qPrintable(QStringList(told.keys()).join(u'|')));
    QCOMPARE(told.value(group), QStringLiteral("Grupp (Local Grupp)"));
    // And the tree itself is named.
    QCOMPARE(QAccessible::queryAccessibleInterface(tree)->text(QAccessible::Name),
             QStringLiteral("Användare och grupper"));
}

// Three ways a reader can put text into a field: setting its value, replacing its whole text, or
// inserting text.
void tst_Accessibility::textSetByAssistiveTechnologyIsStored_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("set value") << "value";
    QTest::newRow("replace text") << "replace";
    QTest::newRow("insert text") << "insert";
}

void tst_Accessibility::textSetByAssistiveTechnologyIsStored() {
    QFETCH(QString, how);
    CaretakerWindow app;
    QVERIFY(app.open());
    // Links the caretaker to eastrom and clears Titel and NOTE, so what is stored afterwards can
    // only come from these writes.
    app.exec(
        QStringLiteral("UPDATE VARDGIVARE SET ADUSERNAME = 'CLINIC\\eastrom', Titel = '', "
                       "NOTE = NULL WHERE VARDGIVARENR = 2"));
    app.selectUser(QStringLiteral("eastrom: Erik Åström"));
    const QString title = QStringLiteral("Överläkare");
    const QString note = QStringLiteral("Diktat via taligenkänning");
    QString shownTitle;
    // Writes through the field's accessible interface, as assistive technology would, instead of
    // typing; a field with no editable text interface is left unchanged and only a warning is
    // logged.
    auto setThroughAccessibility = [&](QWidget* field, const QString& text) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        if (how == QLatin1String("value")) {
            iface->setText(QAccessible::Value, text);
        } else if (QAccessibleEditableTextInterface* edit = iface->editableTextInterface()) {
            // Inserting at 0 yields the full text because the fields were cleared first; otherwise
            // the range from 0 to the character count, the whole current text, is replaced.
            if (how == QLatin1String("insert"))
                edit->insertText(0, text);
            else
                edit->replaceText(0, iface->textInterface()->characterCount(), text);
        } else {
            qWarning("%s offers no editable text", qPrintable(field->objectName()));
        }
    };
    const auto run = app.runEditor({inspect([&](TfrmCareTaker& e) {
                                        setThroughAccessibility(e.DBEdit5, title);
                                        setThroughAccessibility(e.DBMemo1, note);
                                        // A redraw (the row re-read) must keep it.
                                        e.repaint();
                                        shownTitle = e.DBEdit5->text();
                                    }),
                                    pressOk()});
    // No message boxes may appear, and OK must close the editor.
    QCOMPARE(run.messages, QStringList());
    QVERIFY(!run.leftOpen);
    QCOMPARE(shownTitle, title);
    // Both values must reach the database, not just the widgets.
    QCOMPARE(
        app.value(QStringLiteral("SELECT Titel FROM VARDGIVARE WHERE VARDGIVARENR = 2")).toString(),
        title);
    QCOMPARE(
        app.value(QStringLiteral("SELECT NOTE FROM VARDGIVARE WHERE VARDGIVARENR = 2")).toString(),
        note);
}

void tst_Accessibility::fieldsWithoutRecordAreReadOnly() {
    CaretakerWindow app;
    QVERIFY(app.open());
    // Two caretakers of one name: the editor opens without a record.
    for (int number : {20, 21}) {
        app.exec(QStringLiteral("INSERT INTO VARDGIVARE (VARDGIVARENR, VARDGIVARE, TYP) "
                                "VALUES (%1, 'Per Persson', 1)")
                     .arg(number));
    }
    app.selectUser(QStringLiteral("ppersson: Per Persson"));
    QStringList readOnly;
    QString afterSetText = QStringLiteral("<not run>");
    const auto run = app.runEditor(
        {inspect([&](TfrmCareTaker& e) {
             // Each of the four fields reports its read-only state; all four are expected
             // read-only.
             for (QWidget* field : QList<QWidget*>{e.DBEdit5, e.DBEdit6, e.DBEdit13, e.DBMemo1}) {
                 const QAccessible::State state =
                     QAccessible::queryAccessibleInterface(field)->state();
                 if (state.readOnly)
                     readOnly << field->objectName();
             }
             // Setting a value through accessibility on a read-only field must not change it; the
             // text is expected to stay empty.
             QAccessible::queryAccessibleInterface(e.DBEdit5)->setText(QAccessible::Value,
                                                                       QStringLiteral("x"));
             afterSetText = e.DBEdit5->text();
         }),
         pressCancel()});
    QCOMPARE(run.editorsShown, 1);
    QCOMPARE(readOnly, QStringList({"DBEdit5", "DBEdit6", "DBEdit13", "DBMemo1"}));
    QCOMPARE(afterSetText, QString());

    // With a record the same fields are editable again, and the name stays read-only as the
    // editor made it.
    app.selectUser(QStringLiteral("eastrom: Erik Åström"));
    // Start at the opposite of the expected values, so a run that never reaches inspect fails both
    // checks.
    bool titleReadOnly = true, nameReadOnly = false;
    app.runEditor({inspect([&](TfrmCareTaker& e) {
                       titleReadOnly =
                           QAccessible::queryAccessibleInterface(e.DBEdit5)->state().readOnly;
                       nameReadOnly =
                           QAccessible::queryAccessibleInterface(e.DBEdit4)->state().readOnly;
                   }),
                   pressCancel()});
    QVERIFY(!titleReadOnly);
    QVERIFY(nameReadOnly);
}

void tst_Accessibility::caretakerPersonnrByKeyboard() {
    CaretakerWindow app;
    QVERIFY(app.open());
    app.selectUser(QStringLiteral("eastrom: Erik Åström"));
    QString focusAfterShortcut;
    app.runEditor({inspect([&](TfrmCareTaker& e) {
                       // Focus starts on another field, so arriving at DBEdit4e can only be the
                       // work of the Alt+P shortcut.
                       e.DBEdit5->setFocus();
                       QTest::keyClick(e.DBEdit5, Qt::Key_P, Qt::AltModifier);
                       focusAfterShortcut =
                           e.focusWidget() ? e.focusWidget()->objectName() : QString();
                   }),
                   pressCancel()});
    QCOMPARE(focusAfterShortcut, QStringLiteral("DBEdit4e"));
}

// Creates the QApplication and runs each private slot in turn, initTestCase first.
QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
