/*
 * Test helper that runs the real main window in a throwaway program folder against a product
 * database on an embedded test server. The constructor points the program folder at its temporary
 * directory and creates the database, so the folder must exist before anything reads journal.ini.
 * After that, tests call start() or openDatabase(), then login() and search(). Those two drive the
 * window's own controls and route every dialog through answering(), which presses OK and records
 * it. entries() reads back the account tree, and the destructor closes the window before detaching
 * the program folder.
 */
#include "DomainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <algorithm>

#include "ADHelper.h"
#include "BlowfishKey.h"
#include "CoverPanel.h"
#include "IniFile.h"
#include "LbClass.h"
#include "MainWindowFactory.h"
#include "ProgramFolder.h"
#include "StageButtons.h"

const QString DomainWindow::kDatabase = QStringLiteral("PRODUKT");

// CRLF is replaced before lone CR, because the other order would turn each CRLF into two line
// breaks; "a\r\nb\rc" becomes "a\nb\nc".
QString shown(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

void UseLocalAccountFiles(const QString& folder) {
    // The options object is freshly constructed, so only the three local file paths are set in
    // what is passed to ADsConfigure.
    qmad::adsi::DirectoryOptions options;
    options.localPasswdFile = folder + QStringLiteral("/passwd");
    options.localGroupFile = folder + QStringLiteral("/group");
    options.localShadowFile = folder + QStringLiteral("/shadow");
    qmad::adsi::ADsConfigure(options);
}

QString storedName(const QString& name) {
    TLbBlowfish cipher;
    cipher.SetKey(DefaultBlowfishKey());
    return cipher.EncryptText(name);
}

void DomainWindow::storeServiceAccounts(const QStringList& storedUserNames) {
    // The table is created here rather than by the demo script. Its primary key covers name and
    // password together.
    server_.exec(
        kDatabase,
        "CREATE TABLE ACTIVEDIRUSER (QMUSERNAME varchar(255) NOT NULL COLLATE LATIN1_CI_AS, "
        "QMPASSWORD varchar(255) NOT NULL COLLATE LATIN1_CI_AS, "
        "PRIMARY KEY (QMUSERNAME, QMPASSWORD))");
    // Each row gets its own password text, pw1, pw2 and so on, so two equal name texts still form
    // distinct keys.
    int n = 0;
    for (const QString& name : storedUserNames) {
        server_.exec(
            kDatabase,
            QStringLiteral("INSERT INTO ACTIVEDIRUSER VALUES ('%1', 'pw%2')").arg(name).arg(++n));
    }
}

DomainWindow::DomainWindow(const QString& iniText) {
    SetProgramFolderForTesting(programDir_.path());
    if (!iniText.isEmpty()) {
        QFile ini(programDir_.filePath(QStringLiteral("journal.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(iniText.toUtf8());
    }
    server_.createDatabase(kDatabase, qmad::testsupport::TestServer::demoScriptPath());
}

DomainWindow::~DomainWindow() {
    // The window is closed before it is destroyed, and the program folder is cleared only after
    // that, so the window's teardown still sees the temporary folder.
    if (window_)
        window_->close();
    window_.reset();
    SetProgramFolderForTesting({});
}

TfrmQMADUserMain& DomainWindow::start() {
    window_ = CreateMainWindow();
    window_->show();
    // A window that never becomes exposed only logs a warning; the test goes on with it.
    if (!QTest::qWaitForWindowExposed(window_.get()))
        qWarning("main window not exposed");
    return *window_;
}

QList<qmad::testsupport::SeenDialog> DomainWindow::answering(const std::function<void()>& action) {
    qmad::testsupport::ModalAnswerer answer;
    // 64 OK answers are queued before the action runs, so dialogs the action opens are answered
    // instead of blocking.
    for (int i = 0; i < 64; ++i)
        answer.pressOk();
    action();
    return answer.seen();
}

namespace {

QStringList textsOf(const QList<qmad::testsupport::SeenDialog>& seen) {
    QStringList texts;
    for (const auto& s : seen)
        texts << s.text;
    return texts;
}

}  // namespace

bool DomainWindow::openDatabase() {
    TfrmQMADUserMain& w = start();
    const QStringList messages =
        qmad::testsupport::OpenDatabaseThroughStages(w, server_.folder(), kDatabase);
    if (!messages.isEmpty()) {
        qWarning("database not opened: %s", qPrintable(messages.join(" | ")));
        return false;
    }
    return true;
}

QStringList DomainWindow::login(const QString& domain, const QString& user,
                                const QString& password) {
    TfrmQMADUserMain& w = *window_;
    w.Edit3->clear();
    QTest::keyClicks(w.Edit3, domain);
    // An empty user selects the running-account option; otherwise the other option is chosen and
    // the name and password are typed into their fields.
    if (user.isEmpty()) {
        QTest::mouseClick(w.RadioButton1, Qt::LeftButton);
    } else {
        QTest::mouseClick(w.RadioButton2, Qt::LeftButton);
        w.Edit1->clear();
        QTest::keyClicks(w.Edit1, user);
        w.Edit2->clear();
        QTest::keyClicks(w.Edit2, password);
    }
    return textsOf(answering([&] { QTest::mouseClick(w.BitBtn6, Qt::LeftButton); }));
}

QStringList DomainWindow::search(const QString& text, bool onlyWithRights) {
    TfrmQMADUserMain& w = *window_;
    w.Edit4->clear();
    // Text with any character below 0x20 is set directly instead of typed. For example, "\tzz"
    // typed would send a Tab key that moves the focus away from the field.
    const bool hasControl =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (hasControl)
        w.Edit4->setText(text);  // pasted: typing a tab would move the focus
    else
        QTest::keyClicks(w.Edit4, text);
    // A click toggles the box, so it is clicked only when its state differs from the one wanted.
    if (w.cbAlreadyRights->isChecked() != onlyWithRights)
        QTest::mouseClick(w.cbAlreadyRights, Qt::LeftButton);
    return textsOf(answering([&] { QTest::mouseClick(w.btnSearchAD, Qt::LeftButton); }));
}

QList<DomainWindow::Entry> DomainWindow::entries() const {
    QList<Entry> result;
    const QAbstractItemModel* model = window_->trUser->model();
    // Only top-level rows are read, from column 0, with text, image and tag taken from the model's
    // display, image and tag roles.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        result.append({index.data(Qt::DisplayRole).toString(), index.data(AccountImageRole).toInt(),
                       index.data(AccountTagRole).toInt()});
    }
    return result;
}

QStringList DomainWindow::entryTexts() const {
    QStringList texts;
    for (const Entry& e : entries())
        texts << e.text;
    return texts;
}

QString DomainWindow::iniValue(const QString& section, const QString& key) const {
    return qmad::app::readProfileString(programDir_.filePath(QStringLiteral("journal.ini")),
                                        section, key, QStringLiteral("<missing>"), -1);
}
