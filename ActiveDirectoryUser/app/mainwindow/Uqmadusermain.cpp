/*
 * Runs the main window's own steps; its controls and components come from buildWindow. The
 * constructor only builds the window, so FormCreate must be called afterwards to set the program
 * folder, the cipher key and the cover panels, and to fill the server list and remembered fields
 * from journal.ini. Every way of closing goes through closeEvent, which runs FormClose; this rolls
 * back and closes the connection and its queries. The connection's execute signals drive one
 * shared SqlWaitCursor. NextFieldCounter and the about box are delegated to function objects that
 * the application assigns.
 */
#include "Uqmadusermain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>

#include "BlowfishKey.h"
#include "CoverPanel.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "IniFile.h"
#include "LbClass.h"
#include "Messages.h"
#include "ProgramFolder.h"
#include "ServerChoice.h"
#include "ServerDiscovery.h"

namespace {

// The help document's file name; Hjlp1Click looks for it in ProgramFolder().
const QString kHelpDocument = QStringLiteral("Databaskonto för Quillmor mjukvara.doc");

}  // namespace

TfrmQMADUserMain::TfrmQMADUserMain(QWidget* parent) : QMainWindow(parent) {
    buildWindow();
}

TfrmQMADUserMain::~TfrmQMADUserMain() {
    // restore() does nothing unless the cursor is shown. It only matters when a command started
    // (willExecute) but never reported executeComplete; otherwise the application-wide override
    // cursor would stay set.
    sqlWaitCursor_.restore();
}

void TfrmQMADUserMain::FormCreate() {
    setWindowTitle(
        QStringLiteral("Active Directory Administratör för Morvik/Tessel32/Ylva/Lumen32 1.70"));
    // Fixed first, because the program folder decides which journal.ini the reads below use.
    qmad::app::initProgramFolder();
    InstallIniWriteFailureMessage();
    // The built-in key is set first so that applyBlowfishKeySetting can fall back to it when the
    // setting is rejected.
    BlowfishKey = DefaultBlowfishKey();
    applyBlowfishKeySetting();

    Panel1->show();
    Panel2->show();
    Panel4->show();
    // Raising puts each cover panel above its sibling group box in the stacking order, so it lies
    // over the box rather than under it.
    Panel1->raise();
    Panel2->raise();
    Panel4->raise();

    // Runs after applyBlowfishKeySetting, so the cipher gets the key from journal.ini whenever
    // that key was accepted.
    LbBlowfish1->SetKey(BlowfishKey);

    fillServerList();
    edUsername->setText(ReadIniString(QStringLiteral("DBUser"), QStringLiteral("Username"), {}));
    Edit3->setText(ReadIniString(QStringLiteral("Domain"), QStringLiteral("Last"), {}));
    // Comes after the contents are in place; the window size is already fixed by buildWindow.
    centreOnScreen();
}

// Each installation's products use their own key; it comes from journal.ini and falls back
// to the built-in one. The message never shows the setting itself: it is a secret.
void TfrmQMADUserMain::applyBlowfishKeySetting() {
    const QString setting = ReadIniString(QStringLiteral("Cipher"), QStringLiteral("Key"), {});
    TKey128 key = BlowfishKey;
    // Works on a copy, so a rejected setting leaves BlowfishKey at the built-in value.
    if (BlowfishKeyFromSetting(setting, key)) {
        BlowfishKey = key;
        return;
    }
    ShowInfo(QStringLiteral(
        "Krypteringsnyckeln i journal.ini (avsnitt \"Cipher\", nyckel \"Key\") är ogiltig: "
        "den ska bestå av exakt 32 hexadecimala tecken.\r\rDen inbyggda nyckeln används."));
}

void TfrmQMADUserMain::fillServerList() {
    QStringList servers;
    if (!qmad::db::ListSQLServers(servers, QString(), qmad::db::kServerTypeSqlServer)) {
        // Whatever was found before the failure is still listed; start-up goes on.
        ShowInfo(QStringLiteral("Kunde inte leta upp tillgängliga SQL-Servers!"));
    }
    // Cleared first, so calling this again replaces the list instead of appending to it.
    ComboBox1->clear();
    ComboBox1->addItems(servers);

    const IniValue saved = ReadIniValue(QStringLiteral("DBUser"), QStringLiteral("SQLServer"), {});
    // The cut flag is passed on so that a truncated name is never put in the box as typed text.
    qmad::app::selectSavedServer(ComboBox1, saved.text, saved.cut);
}

void TfrmQMADUserMain::centreOnScreen() {
    if (QScreen* s = screen()) {
        const QRect available = s->availableGeometry();
        // Puts the window's centre on the centre of the free area. For example, with an available
        // area of 1920 x 1040 at (0,0), the centre is (959,519); an 800 x 560 window then moves to
        // (559,239).
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
}

void TfrmQMADUserMain::FormClose() {
    // Whatever was not saved is dropped without a question.
    try {
        // A rollback or close that throws is swallowed, so the remaining steps still run and
        // closing cannot fail.
        if (DBGetUserADO->inTransaction())
            DBGetUserADO->rollbackTrans();
    } catch (...) {
    }
    // Finds the queries at any depth below the window. They are closed before the connection they
    // run on.
    for (qmad::db::DbQuery* query : findChildren<qmad::db::DbQuery*>())
        query->close();
    try {
        if (DBGetUserADO->isOpen())
            DBGetUserADO->close();
    } catch (...) {
    }
}

void TfrmQMADUserMain::closeEvent(QCloseEvent* event) {
    FormClose();
    // Always accepted: the window cannot refuse to close.
    event->accept();
}

void TfrmQMADUserMain::Avsluta1Click() {
    // Goes through closeEvent, so FormClose runs here as well.
    close();
}

void TfrmQMADUserMain::Hjlp1Click() {
    const QString path = ProgramFolder() + kHelpDocument;
    // False both for a missing path and for a path that is a folder.
    if (QFileInfo(path).isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    ShowInfo(QStringLiteral("Hittade inte hjälpfilen: \"") + kHelpDocument +
             QStringLiteral("\" i katalogen ") + ProgramFolder() + QStringLiteral("!"));
}

void TfrmQMADUserMain::Om1Click() {
    // Does nothing until the application assigns showAboutBox.
    if (showAboutBox)
        showAboutBox();
}

void TfrmQMADUserMain::RadioButton2Click() {
    const bool other = RadioButton2->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(Label9), static_cast<QWidget*>(Label10)})
        w->setEnabled(other);
    // The application's normal base colour for line edits, used when the fields are enabled again.
    const QPalette standard = QApplication::palette(Edit1);
    for (QLineEdit* edit : {Edit1, Edit2}) {
        QPalette pal = edit->palette();
        // All three colour groups are set, so a disabled field shows silver no matter whether the
        // window has focus.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::Base,
                         other ? standard.color(group, QPalette::Base) : QColor(0xC0, 0xC0, 0xC0));
        edit->setPalette(pal);
    }
}

void TfrmQMADUserMain::DBGetUserADOWillExecute() {
    sqlWaitCursor_.show();
}

void TfrmQMADUserMain::DBGetUserADOExecuteComplete() {
    sqlWaitCursor_.restore();
}

int TfrmQMADUserMain::NextFieldCounter(const QString& tableName, const QString& fieldName) {
    // Returns -1 while no implementation is assigned.
    return nextFieldCounterImpl ? nextFieldCounterImpl(tableName, fieldName) : -1;
}
