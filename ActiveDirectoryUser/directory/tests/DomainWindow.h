#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "ModalAnswerer.h"
#include "TestServer.h"
#include "Uqmadusermain.h"

// The main window from CreateMainWindow() in a temporary program folder, on a product
// database of a temporary embedded server, driven through its controls as an administrator
// does: connect, open the database, log into a domain, search.
class DomainWindow {
public:
    struct Entry {
        QString text;
        int image = -1;
        int tag = -1;
        bool operator==(const Entry&) const = default;
    };

    static const QString kDatabase;

    // iniText: the whole journal.ini the program starts with.
    explicit DomainWindow(const QString& iniText = {});
    ~DomainWindow();
    DomainWindow(const DomainWindow&) = delete;
    DomainWindow& operator=(const DomainWindow&) = delete;

    qmad::testsupport::TestServer& server() { return server_; }
    QString programFolder() const { return programDir_.path(); }

    // Builds and shows the window only.
    TfrmQMADUserMain& start();
    TfrmQMADUserMain& w() { return *window_; }
    // start(), connect and open the product database; false (with a warning) on a message.
    bool openDatabase();

    // "Logga in" with the running account (user empty) or with "Annat" and the typed
    // name and password. Returns the texts of the message boxes it showed.
    QStringList login(const QString& domain, const QString& user = {},
                      const QString& password = {});
    // Types the search text, sets "Visa endast de som redan har rättigheter" and presses
    // "Sök". Returns the message boxes it showed.
    QStringList search(const QString& text, bool onlyWithRights = false);
    // Every dialog an action showed (answered with OK), with its icon and title.
    QList<qmad::testsupport::SeenDialog> answering(const std::function<void()>& action);

    // The entries of the account tree as its model answers the documented roles.
    QList<Entry> entries() const;
    QStringList entryTexts() const;
    // Stores service account rows (ACTIVEDIRUSER) before the database is opened: the given
    // user name texts as stored, each with some password text.
    void storeServiceAccounts(const QStringList& storedUserNames);
    // A value of journal.ini as the program reads it.
    QString iniValue(const QString& section, const QString& key) const;

private:
    QTemporaryDir programDir_;
    qmad::testsupport::TestServer server_;
    std::unique_ptr<TfrmQMADUserMain> window_;
};

// From now on the directory reads this machine's accounts from the files passwd, group and
// shadow of folder instead of the system's.
void UseLocalAccountFiles(const QString& folder);

// The stored text of a name as the service account editor writes it (the built-in key).
QString storedName(const QString& name);

// Texts of message boxes as shown (CR as line breaks).
QString shown(const QString& text);
