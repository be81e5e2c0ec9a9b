#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "TestServer.h"
#include "Uqmadusermain.h"

class TfrmCareTaker;

// The main window on the demo product database of a temporary embedded server, driven as an
// administrator drives it: connect, open the database, then (as a domain login would)
// uncover the rights area and list user entries of the directory's exact format. The
// caretaker editor is opened with "Add/Edit caretaker..." and driven through its controls;
// message boxes are answered with OK.
class CaretakerWindow {
public:
    static const QString kDatabase;
    static const QString kDomain;

    // One action on the open editor. Each runs from the editor's own event loop, so the
    // message boxes it raises are answered too.
    using Step = std::function<void(TfrmCareTaker&)>;

    struct Run {
        QStringList messages;  // texts of the message boxes, in order, as shown
        int editorsShown = 0;
        bool leftOpen = false;  // the steps ran out with the editor still open (then closed)
    };

    CaretakerWindow();
    ~CaretakerWindow();
    CaretakerWindow(const CaretakerWindow&) = delete;
    CaretakerWindow& operator=(const CaretakerWindow&) = delete;

    // Connects, opens kDatabase, types kDomain and uncovers the rights area. False (with a
    // warning) when a stage fails.
    bool open();

    TfrmQMADUserMain& w() { return *window_; }
    qmad::testsupport::TestServer& server() { return server_; }

    // Lists user entries ("name: full name") in the account tree and selects one.
    void showUsers(const QStringList& entryTexts);
    void select(int row);
    // showUsers({entryText}) and select(0).
    void selectUser(const QString& entryText);

    // Presses "Add/Edit caretaker..." and runs the steps on the editor, one after the other
    // while it stays open.
    Run runEditor(const QList<Step>& steps);
    // Runs an action on the main window, answering its message boxes with OK.
    QStringList answering(const std::function<void()>& action);

    // Plain SQL on the product database beside the tool's connection (SQLite syntax).
    void exec(const QString& sql);
    // Every row of a table ordered by its first column, one line per row, values joined by
    // " | ", NULL written <null>.
    QString dump(const QString& table);
    // A single value; an invalid QVariant when there is no row or it is NULL.
    QVariant value(const QString& sql);
    int counter(const QString& tableName, const QString& fieldName);

private:
    QTemporaryDir programDir_;
    qmad::testsupport::TestServer server_;
    std::unique_ptr<TfrmQMADUserMain> window_;
};

// Steps.
namespace steps {
using Step = CaretakerWindow::Step;
// Types into a field found by component name (the text is added to what it holds).
Step type(const char* componentName, const QString& text);
// Empties a field found by component name, as select-all and Backspace do.
Step clear(const char* componentName);
// Picks a caretaker type by the first letter of its text.
Step chooseType(char firstLetter);
Step pressOk();
Step pressCancel();
Step pressEsc();
Step closeBox();
// Any check of the editor's state.
Step inspect(std::function<void(TfrmCareTaker&)> look);
}  // namespace steps
