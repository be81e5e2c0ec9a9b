/*
 * A test harness that runs the real main window against a temporary database and opens the
 * caretaker editor through the main window's button. A ModalAnswerer is prepared before the click.
 * The editor receives the test's steps, which runSteps schedules one by one on its own event loop,
 * and every other dialog is answered by pressMessageOk. server_ and window_ are shared by all the
 * helpers, and open must succeed before anything uses window_. The SQL helpers read the tables
 * back so tests can compare them with what the editor wrote.
 */
#include "CaretakerWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "AccountTreeModel.h"
#include "CoverPanel.h"
#include "DBLookupCombo.h"
#include "MainWindowFactory.h"
#include "ModalAnswerer.h"
#include "ProgramFolder.h"
#include "StageButtons.h"
#include "Ucaretaker.h"

using qmad::testsupport::ModalAnswerer;

const QString CaretakerWindow::kDatabase = QStringLiteral("PRODUKT");
const QString CaretakerWindow::kDomain = QStringLiteral("CLINIC");

namespace {

// Prefers the box's OK button, then its first button, and rejects a dialog that has no button at
// all.
void pressMessageOk(QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr;
    if (!ok && box && !box->buttons().isEmpty())
        ok = box->buttons().first();
    if (ok)
        ok->click();
    else if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
}

// Runs the steps one at a time from the editor's event loop, while it stays open.
void runSteps(QPointer<TfrmCareTaker> editor, QList<CaretakerWindow::Step> remaining,
              bool* leftOpen) {
    // A step such as OK, Cancel or Esc may have closed the editor; the remaining steps are then
    // dropped.
    if (!editor || !editor->isVisible())
        return;
    // When the steps run out with the editor still showing, this is recorded and the editor
    // rejected, so the click in runEditor can return.
    if (remaining.isEmpty()) {
        *leftOpen = true;
        editor->reject();
        return;
    }
    const CaretakerWindow::Step step = remaining.takeFirst();
    // A zero timer runs each step after the previous step's events have been handled, inside the
    // editor's own loop. Because the editor is the context object, the call is dropped if the
    // editor is destroyed first.
    QTimer::singleShot(0, editor.data(), [editor, step, remaining, leftOpen] {
        step(*editor);
        runSteps(editor, remaining, leftOpen);
    });
}

// Types text key by key; characters beyond ASCII go as key events carrying their text, as a
// Swedish keyboard sends them.
void typeText(QWidget* widget, const QString& text) {
    // ASCII characters go through keyClick. Others, such as Å, are sent as an unknown key that
    // carries the text, so the field still inserts the character.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Looks up the control by objectName and warns when it is missing. The steps skip a null control,
// so a renamed control shows up as a failed comparison.
template <typename W>
W* child(TfrmCareTaker& editor, const char* name) {
    W* widget = editor.findChild<W*>(QLatin1String(name));
    if (!widget)
        qWarning("no control %s in the editor", name);
    return widget;
}

}  // namespace

CaretakerWindow::CaretakerWindow() {
    // The program folder points at a temporary directory for the test's lifetime and is reset in
    // the destructor.
    SetProgramFolderForTesting(programDir_.path());
    server_.createDatabase(kDatabase, qmad::testsupport::TestServer::demoScriptPath());
}

CaretakerWindow::~CaretakerWindow() {
    // The main window is closed before it is destroyed, and the program folder is reset last.
    if (window_)
        window_->close();
    window_.reset();
    SetProgramFolderForTesting({});
}

bool CaretakerWindow::open() {
    window_ = CreateMainWindow();
    TfrmQMADUserMain& w = *window_;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        qWarning("main window not exposed");
    // An empty list means every stage of connecting and opening succeeded.
    const QStringList messages =
        qmad::testsupport::OpenDatabaseThroughStages(w, server_.folder(), kDatabase);
    if (!messages.isEmpty()) {
        qWarning("database not opened: %s", qPrintable(messages.join(" | ")));
        return false;
    }
    // What a successful domain login does to the window.
    w.Edit3->clear();
    QTest::keyClicks(w.Edit3, kDomain);
    w.Panel4->hide();
    return true;
}

void CaretakerWindow::showUsers(const QStringList& entryTexts) {
    // Only a tree backed by AccountTreeModel can be filled; any other model is left as it is, with
    // a warning.
    auto* tree = qobject_cast<qmad::directory::AccountTreeModel*>(window_->trUser->model());
    if (!tree) {
        qWarning("the account tree has no account model");
        return;
    }
    tree->clear();
    for (const QString& text : entryTexts)
        tree->append(qmad::directory::AccountTreeEntry{text, UserImageUser, AccountTagUser});
}

void CaretakerWindow::select(int row) {
    QTreeView* tree = window_->trUser;
    const QModelIndex index = tree->model()->index(row, 0);
    tree->scrollTo(index);
    // Clicking the centre of the row selects it through the view, the way a user would.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

void CaretakerWindow::selectUser(const QString& entryText) {
    showUsers({entryText});
    select(0);
}

CaretakerWindow::Run CaretakerWindow::runEditor(const QList<Step>& steps) {
    Run run;
    ModalAnswerer answer;
    // The same handler is registered eight times. Every dialog it is given is either the editor,
    // which receives the steps, or some other box, which is answered with OK.
    for (int i = 0; i < 8; ++i) {
        answer.act([&run, steps](QWidget* dialog) {
            if (auto* editor = qobject_cast<TfrmCareTaker*>(dialog)) {
                ++run.editorsShown;
                runSteps(editor, steps, &run.leftOpen);
            } else {
                pressMessageOk(dialog);
            }
        });
    }
    // Everything happens during this click; the results are collected once it returns.
    QTest::mouseClick(window_->BitBtn4, Qt::LeftButton);
    for (const auto& seen : answer.seen()) {
        // Only message boxes are recorded, so the editor itself is counted in editorsShown but
        // never appears in messages.
        if (seen.className == QLatin1String("QMessageBox"))
            run.messages << seen.text;
    }
    return run;
}

QStringList CaretakerWindow::answering(const std::function<void()>& action) {
    ModalAnswerer answer;
    // Four OK presses are prepared; the texts of all boxes seen are returned in order.
    for (int i = 0; i < 4; ++i)
        answer.pressOk();
    action();
    QStringList texts;
    for (const auto& seen : answer.seen())
        texts << seen.text;
    return texts;
}

void CaretakerWindow::exec(const QString& sql) {
    server_.exec(kDatabase, sql);
}

QString CaretakerWindow::dump(const QString& table) {
    const QList<QVariantList> rows =
        server_.rows(kDatabase, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
    QStringList lines;
    for (const QVariantList& row : rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        lines << values.join(QStringLiteral(" | "));
    }
    return lines.join(QLatin1Char('\n'));
}

QVariant CaretakerWindow::value(const QString& sql) {
    const QList<QVariantList> rows = server_.rows(kDatabase, sql);
    // No row, no column or a NULL value all give an invalid QVariant, which reads as 0 through
    // toInt.
    if (rows.isEmpty() || rows.first().isEmpty() || rows.first().first().isNull())
        return {};
    return rows.first().first();
}

int CaretakerWindow::counter(const QString& tableName, const QString& fieldName) {
    // A missing counter row therefore reads as 0.
    return value(QStringLiteral("SELECT COUNTER FROM FIELDCOUNTERS WHERE TABLENAME = '%1' AND "
                                "FIELDNAME = '%2'")
                     .arg(tableName, fieldName))
        .toInt();
}

namespace steps {

Step type(const char* componentName, const QString& text) {
    return [componentName, text](TfrmCareTaker& editor) {
        if (auto* memo = editor.findChild<QPlainTextEdit*>(QLatin1String(componentName))) {
            memo->moveCursor(QTextCursor::End);  // typing adds to the notes
            typeText(memo, text);
        } else if (auto* widget = child<QWidget>(editor, componentName)) {
            typeText(widget, text);
        }
    };
}

Step clear(const char* componentName) {
    return [componentName](TfrmCareTaker& editor) {
        if (auto* edit = child<QLineEdit>(editor, componentName)) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
        }
    };
}

Step chooseType(char firstLetter) {
    return [firstLetter](TfrmCareTaker& editor) {
        // A key press in the combo moves to the first entry whose text starts with that letter.
        if (auto* combo = child<QComboBox>(editor, "wwDBLookupCombo1"))
            QTest::keyClick(combo, firstLetter);
    };
}

Step pressOk() {
    return [](TfrmCareTaker& editor) {
        if (auto* ok = child<QPushButton>(editor, "BitBtn5"))
            QTest::mouseClick(ok, Qt::LeftButton);
    };
}

Step pressCancel() {
    return [](TfrmCareTaker& editor) {
        if (auto* cancel = child<QPushButton>(editor, "BitBtn7"))
            QTest::mouseClick(cancel, Qt::LeftButton);
    };
}

Step pressEsc() {
    return [](TfrmCareTaker& editor) {
        // Esc goes to the focused control, so it reaches the dialog the way a real key press does.
        QWidget* target = editor.focusWidget() ? editor.focusWidget() : &editor;
        QTest::keyClick(target, Qt::Key_Escape);
    };
}

Step closeBox() {
    // close() acts like the title bar's close box.
    return [](TfrmCareTaker& editor) { editor.close(); };
}

Step inspect(std::function<void(TfrmCareTaker&)> look) {
    return look;
}

}  // namespace steps
