/*
 * Test fixture that drives the real main window against a test server database. The constructor
 * creates the database from the demo script and points the program folder at a temporary
 * directory. open() makes the window, opens the database through its stages, types the domain and
 * fills the account tree. Later helpers act only through mouse and keyboard, as a user would, and
 * read rows back from the server directly. start() or open() must come first, since the other
 * helpers use window_.
 */
#include "RightsWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "AccountTreeModel.h"
#include "CoverPanel.h"
#include "DBComboBox.h"
#include "DbQuery.h"
#include "MainWindowFactory.h"
#include "ModalAnswerer.h"
#include "ProgramFolder.h"
#include "StageButtons.h"

const QString RightsWindow::kDatabase = QStringLiteral("PRODUKT");
const QString RightsWindow::kDomain = QStringLiteral("CLINIC");

namespace {

// Unknown tags get the person image.
int imageOf(int tag) {
    switch (tag) {
        case AccountTagUser:
            return UserImageUser;
        case AccountTagGroup:
            return UserImageGroup;
        default:
            return UserImagePerson;
    }
}

}  // namespace

RightsWindow::RightsWindow(const QString& serverParent) : server_(serverParent) {
    // The program folder is set before anything reads it, and the destructor clears it again.
    SetProgramFolderForTesting(programDir_.path());
    server_.createDatabase(kDatabase, qmad::testsupport::TestServer::demoScriptPath());
}

RightsWindow::~RightsWindow() {
    // The window is closed before it is destroyed, so its close handling runs while it still
    // exists.
    if (window_) {
        window_->close();
    }
    window_.reset();
    SetProgramFolderForTesting({});
}

TfrmQMADUserMain& RightsWindow::start() {
    window_ = CreateMainWindow();
    window_->show();
    window_->activateWindow();
    // A window that never becomes active only gives a warning; the window is returned anyway.
    if (!QTest::qWaitForWindowActive(window_.get())) {
        qWarning("main window not active");
    }
    return *window_;
}

bool RightsWindow::open(const QList<Entry>& entries) {
    TfrmQMADUserMain& w = start();
    const QStringList messages =
        qmad::testsupport::OpenDatabaseThroughStages(w, server_.folder(), kDatabase);
    // Any stage message counts as failure; the window stays open for the caller to inspect.
    if (!messages.isEmpty()) {
        qWarning("database not opened: %s", qPrintable(messages.join(" | ")));
        return false;
    }
    // What a successful domain login does to the window.
    w.Edit3->clear();
    // The domain is typed key by key, so the edit's change handlers run as with a real login.
    QTest::keyClicks(w.Edit3, kDomain);
    w.Panel4->hide();
    showEntries(entries);
    return true;
}

void RightsWindow::showEntries(const QList<Entry>& entries) {
    auto* tree = qobject_cast<qmad::directory::AccountTreeModel*>(window_->trUser->model());
    // Without the account tree model nothing is filled and the tree keeps its old entries.
    if (!tree) {
        qWarning("the account tree has no account model");
        return;
    }
    // Clearing first makes the entries replace, not extend, what is shown.
    tree->clear();
    for (const Entry& e : entries)
        tree->append(qmad::directory::AccountTreeEntry{e.text, imageOf(e.tag), e.tag});
}

void RightsWindow::select(int row) {
    QTreeView* tree = window_->trUser;
    const QModelIndex index = tree->model()->index(row, 0);
    tree->scrollTo(index);
    // A click at the row's centre changes the selection, so trUserChange runs through the
    // selection signal.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

void RightsWindow::deselect() {
    QTreeView* tree = window_->trUser;
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // A Ctrl-click on the selected row deselects it, which reaches the handler as an invalid node.
    // With nothing selected, nothing is clicked.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      tree->visualRect(rows.first()).center());
}

namespace {

// Opens the list and clicks the item, as with the mouse.
void chooseItem(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    if (index < 0) {
        qWarning("no item %s", qPrintable(text));
        return;
    }
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitForWindowExposed(view->window())) {
        qWarning("list not shown");
    }
    const QModelIndex item = view->model()->index(index, combo->modelColumn());
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    // A list still visible after the click means the click missed the item.
    if (view->window()->isVisible()) {
        qWarning("list still open");
    }
}

}  // namespace

void RightsWindow::chooseProduct(const QString& product) {
    chooseItem(window_->ComboBox3, product);
}

void RightsWindow::chooseUserType(const QString& type) {
    chooseItem(window_->DBComboBox1, type);
}

void RightsWindow::press(QAbstractButton* button) {
    // Space toggles a check box or clicks a button through the keyboard.
    QTest::keyClick(button, Qt::Key_Space);
}

void RightsWindow::save() {
    QTest::mouseClick(window_->BitBtn5, Qt::LeftButton);
}

void RightsWindow::cancel() {
    QTest::mouseClick(window_->BitBtn7, Qt::LeftButton);
}

QStringList RightsWindow::answering(const std::function<void()>& action) {
    qmad::testsupport::ModalAnswerer answer;
    // Up to four modal message boxes raised by the action are answered with Ok; their texts are
    // returned in the order they were seen.
    for (int i = 0; i < 4; ++i) {
        answer.pressOk();
    }
    action();
    QStringList texts;
    for (const auto& seen : answer.seen()) {
        QString text = seen.text;
        // The '\r' line breaks become '\n', so texts compare with failureText.
        texts << text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return texts;
}

QList<QVariantList> RightsWindow::rightsRows(const QString& table) {
    QList<QVariantList> rows = server_.rows(
        kDatabase, QStringLiteral("SELECT ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, "
                                  "QMSIGNRIGHTS, READONLYPRESENTATION, WRITEONLYPRESENTATION, "
                                  "WRITEONLYDICOMDIR, READONLYDICOMDIR, DELETEDICOMDIR, "
                                  "DELETEPROCESSING, DELETEPRESENTATION FROM %1 "
                                  "ORDER BY ADUSERORGROUPNAME")
                       .arg(table));
    // Texts as QString, NULL as an invalid QVariant, whatever the driver hands back.
    for (QVariantList& row : rows) {
        for (QVariant& value : row) {
            // Every non-NULL value becomes a QString and NULL becomes an invalid QVariant, so
            // comparisons do not depend on the driver's types.
            value = value.isNull() ? QVariant() : QVariant(value.toString());
        }
    }
    return rows;
}

void RightsWindow::storeRow(const QString& key, const QString& userType, const QString& write,
                            const QString& sign, const QString& table) {
    // Stores a row with the key, user type, write and sign values; the other columns are not
    // given.
    server_.exec(kDatabase, QStringLiteral("INSERT INTO %1 (ADUSERORGROUPNAME, QMUSERTYPE, "
                                           "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('%2', '%3', "
                                           "'%4', '%5')")
                                .arg(table, key, userType, write, sign));
}

QVariant RightsWindow::switchValue(const QString& fieldName) {
    const auto rows = server_.rows(
        kDatabase, QStringLiteral("SELECT COUNTER FROM FIELDCOUNTERS WHERE TABLENAME = "
                                  "'ACTIVEDIRECTORY' AND FIELDNAME = '%1'")
                       .arg(fieldName));
    // A missing row and a NULL counter both give an invalid QVariant; otherwise the counter is
    // returned as an int.
    if (rows.isEmpty() || rows.first().value(0).isNull()) {
        return {};
    }
    return rows.first().value(0).toInt();
}

QVariant RightsWindow::keyParam() const {
    // The key as bound on the rights query; forgetAccount sets it back to NULL.
    return window_->QQUILLMORADACCESS->param(QStringLiteral("grpnamn"));
}

// The start of a failure message as answering() returns it: the message, then the two line breaks
// that came from "\r\r".
QString failureText(const char* message) {
    return QString::fromUtf8(message) + QStringLiteral("\n\n");
}
