#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ProgramFolder.h"
#include "Uqmadusermain.h"

// The main window of a test, in a temporary program folder of its own (where its journal.ini
// is read), made anew for each test function: setUp() from init(), tearDown() from cleanup().
class MainWindowFixture {
protected:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<TfrmQMADUserMain> window_;

    void setUp() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        SetProgramFolderForTesting(folder_->path());
    }
    void tearDown() {
        window_.reset();
        SetProgramFolderForTesting({});
        QVERIFY(!QApplication::overrideCursor());
    }

    void writeIni(const QByteArray& bytes) {
        QFile f(folder_->filePath("journal.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }
    // The shell alone: the window with none of the subsystems' handlers.
    TfrmQMADUserMain& createWindow() {
        window_ = std::make_unique<TfrmQMADUserMain>();
        window_->FormCreate();
        return *window_;
    }
    TfrmQMADUserMain& showWindow() {
        TfrmQMADUserMain& w = window_ ? *window_ : createWindow();
        w.show();
        QApplication::setActiveWindow(&w);
        if (!QTest::qWaitForWindowActive(&w))
            qWarning("window not active");
        return w;
    }
};
