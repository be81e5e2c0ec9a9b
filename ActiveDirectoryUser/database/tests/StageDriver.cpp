/*
 * Runs the main window in a temporary program folder and works its first two stages through
 * simulated keystrokes and mouse clicks. The constructor points the program folder at programDir_,
 * and start then builds and shows the window, which reads and writes journal.ini there. connect
 * and open click through answering, which queues OK answers and returns the texts of the message
 * boxes raised. Every method that uses window_ needs start to have run first, and the destructor
 * closes the window before it resets the program folder.
 */
#include "StageDriver.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "MainWindowFactory.h"
#include "ModalAnswerer.h"
#include "ProgramFolder.h"

StageDriver::StageDriver() {
    // This is set before start builds the window, so the window finds journal.ini in the temporary
    // folder from the first read.
    SetProgramFolderForTesting(programDir_.path());
}

StageDriver::~StageDriver() {
    // window_ is null when start was never called.
    if (window_)
        window_->close();
    window_.reset();
    SetProgramFolderForTesting({});
}

TfrmQMADUserMain& StageDriver::start() {
    window_ = CreateMainWindow();
    window_->show();
    // Only warns: the window is returned even when it was not exposed in time.
    if (!QTest::qWaitForWindowExposed(window_.get()))
        qWarning("main window not exposed");
    return *window_;
}

QString StageDriver::iniPath() const {
    return programDir_.filePath(QStringLiteral("journal.ini"));
}

void StageDriver::writeIni(const QString& text) const {
    QFile file(iniPath());
    // qFatal ends the whole test process, because a test cannot go on without the settings it
    // meant to write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write journal.ini");
    file.write(text.toUtf8());
}

QString StageDriver::iniText() const {
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList StageDriver::answering(const std::function<void()>& action) {
    qmad::testsupport::ModalAnswerer answer;
    // Four OK presses are queued before the action runs, so the modal boxes it opens are answered
    // instead of blocking the test.
    for (int i = 0; i < 4; ++i)
        answer.pressOk();
    action();
    QStringList texts;
    for (const auto& seen : answer.seen())
        texts << seen.text;
    return texts;
}

QStringList StageDriver::connect(const QString& serverText, const QString& user,
                                 const QString& password) {
    TfrmQMADUserMain& w = *window_;
    QLineEdit* serverEdit = w.ComboBox1->lineEdit();
    // Each field is cleared first so the typed text replaces what was there instead of being
    // appended.
    serverEdit->clear();
    QTest::keyClicks(serverEdit, serverText);
    w.edUsername->clear();
    QTest::keyClicks(w.edUsername, user);
    w.edPassword->clear();
    QTest::keyClicks(w.edPassword, password);
    // The click runs inside answering, so the result is the list of message boxes the connection
    // attempt showed.
    return answering([&w] { QTest::mouseClick(w.BitBtn1, Qt::LeftButton); });
}

void StageDriver::pickDatabase(const QString& name) {
    QListWidget* list = window_->ComboBox2;
    const auto found = list->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) {
        qWarning("database %s not listed", qPrintable(name));
        return;
    }
    // Scrolling first puts the item inside the viewport, so the centre of visualItemRect is a
    // point the click really hits.
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
}

QStringList StageDriver::open() {
    TfrmQMADUserMain& w = *window_;
    return answering([&w] { QTest::mouseClick(w.BitBtn2, Qt::LeftButton); });
}

bool StageDriver::openDatabase(const QString& name) {
    QStringList messages = connectToTestServer();
    pickDatabase(name);
    // pickDatabase only warns, so this checks that the click actually selected the item.
    if (chosenDatabase() != name) {
        qWarning("could not pick %s", qPrintable(name));
        return false;
    }
    // The messages of connect and open are joined, and any message at all counts as failure.
    messages += open();
    if (!messages.isEmpty())
        qWarning("unexpected messages: %s", qPrintable(messages.join(QStringLiteral(" | "))));
    return messages.isEmpty();
}

QString StageDriver::chosenDatabase() const {
    const auto selected = window_->ComboBox2->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}
