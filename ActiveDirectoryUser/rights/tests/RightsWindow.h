#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <memory>

#include "TestServer.h"
#include "Uqmadusermain.h"

class QAbstractButton;

// The main window on a product database of a temporary embedded server, driven through its
// controls as an administrator does: connect, open the database, then (as a domain login
// would) uncover the rights area and fill the account tree with entries of the directory's
// exact format, so the rights area can be tested without a directory.
class RightsWindow {
public:
    struct Entry {
        QString text;
        int tag = AccountTagUser;
    };

    static const QString kDatabase;
    static const QString kDomain;

    // The server's folder is made in serverParent when it is given (a file system a test
    // breaks), else in the temporary folder.
    explicit RightsWindow(const QString& serverParent = {});
    ~RightsWindow();
    RightsWindow(const RightsWindow&) = delete;
    RightsWindow& operator=(const RightsWindow&) = delete;

    // Builds and shows the window only (no stage passed).
    TfrmQMADUserMain& start();
    // start(), then connects and opens the demo product database (rights tables created by
    // the opening), uncovers the rights area, types kDomain and lists the entries. False
    // (with a warning) when a stage fails.
    bool open(const QList<Entry>& entries);

    TfrmQMADUserMain& w() { return *window_; }
    qmad::testsupport::TestServer& server() { return server_; }

    // The account tree.
    void showEntries(const QList<Entry>& entries);
    void select(int row);
    void deselect();  // Ctrl+click on the selected entry

    // The product list and the user-type list, chosen with the mouse.
    void chooseProduct(const QString& product);
    void chooseUserType(const QString& type);
    // A check box or push button pressed with the space bar; "Save"/"Cancel" clicked.
    static void press(QAbstractButton* button);
    void save();
    void cancel();

    // Runs an action, answers every message box with OK and returns their texts with CR
    // shown as line breaks ("message\n\nerror").
    QStringList answering(const std::function<void()>& action);

    // Every row of a rights table, ordered by key, as stored (NULL as an invalid QVariant).
    QList<QVariantList> rightsRows(const QString& table = QStringLiteral("QUILLMORADACCESS"));
    // Adds a stored row: key, user type, write and sign right; other columns NULL.
    void storeRow(const QString& key, const QString& userType, const QString& write = "F",
                  const QString& sign = "F",
                  const QString& table = QStringLiteral("QUILLMORADACCESS"));
    // COUNTER of a switch row of FIELDCOUNTERS; an invalid QVariant when the row is missing.
    QVariant switchValue(const QString& fieldName);
    // The value of the rights query's key parameter.
    QVariant keyParam() const;

private:
    QTemporaryDir programDir_;
    qmad::testsupport::TestServer server_;
    std::unique_ptr<TfrmQMADUserMain> window_;
};

// The message a failing action shows: its sentence, an empty line and the error's text.
QString failureText(const char* message);
