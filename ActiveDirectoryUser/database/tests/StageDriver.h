#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "TestServer.h"
#include "Uqmadusermain.h"

// Drives the first two stages of the main window as an administrator does: types the
// server, presses the buttons, picks a database, and answers every message box with OK.
// The window runs in a temporary program folder (its journal.ini there) against a
// temporary embedded server folder.
class StageDriver {
public:
    StageDriver();
    ~StageDriver();
    StageDriver(const StageDriver&) = delete;
    StageDriver& operator=(const StageDriver&) = delete;

    // Builds and shows the main window; call after writing journal.ini if the test needs it.
    TfrmQMADUserMain& start();
    TfrmQMADUserMain& window() { return *window_; }
    qmad::testsupport::TestServer& server() { return server_; }

    QString iniPath() const;
    void writeIni(const QString& text) const;
    QString iniText() const;

    // Each action returns the texts of the message boxes it showed, in order, with the line
    // breaks as shown ("message\n\nerror").
    QStringList connect(const QString& serverText, const QString& user = QStringLiteral("sa"),
                        const QString& password = {});
    QStringList connectToTestServer() { return connect(server_.folder()); }
    void pickDatabase(const QString& name);
    QStringList open();
    // connectToTestServer, pickDatabase and open; fails the test on any message.
    bool openDatabase(const QString& name);

    // The database currently chosen in the database list ("" when none).
    QString chosenDatabase() const;

private:
    QStringList answering(const std::function<void()>& action);

    QTemporaryDir programDir_;
    qmad::testsupport::TestServer server_;
    std::unique_ptr<TfrmQMADUserMain> window_;
};
