// Picture of the review window for the README (not a test): a demo product database with a
// few rights rows, this machine's accounts as the domain, the window rendered to a PNG.
// Usage: review_screenshot SERVER_FOLDER OUTPUT.png
#include <QApplication>
#include <QDir>
#include <QSysInfo>
#include <QTableView>

#include "ADHelper.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "Uaccessreview.h"

// Creates a demo product database in the folder given as the first argument and saves a picture of
// the access review window over it to the PNG named by the second. It opens the WinNT container
// for this host, then creates five rights tables and puts a varying subset of seven account names
// into each. A ReviewContext points the window at that connection, with this host as the domain.
// The window is shown, FormShow loads its lines, and the columns are fitted before grab() saves
// the image. The exit code is 2 with fewer than two arguments, 1 if the image cannot be saved, and
// 0 otherwise.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString host = QSysInfo::machineHostName();
    qmad::adsi::ADsBindLibrary();
    std::shared_ptr<qmad::adsi::IADsContainer> container;
    qmad::adsi::ADsGetObject(QStringLiteral("WinNT://") + host, container);

    qmad::db::DbConnection connection;
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=QUILLMOR;Data Source=") +
        folder);
    connection.open();
    qmad::db::DbQuery q(&connection);
    const QStringList tables{"QUILLMORADACCESS", "QUILLMORTS32ADACCESS", "QUILLMORYVADACCESS",
                             "QUILLMORLM32ADACCESS", "QUILLMORSTENADACCESS"};
    const QStringList names{"root", "daemon", "nobody", "gone.user", "users", "sudo", "backup"};
    int n = 0;
    for (const QString& table : tables) {
        q.setSql({QStringLiteral("CREATE TABLE ") + table +
                  " (ADUSERORGROUPNAME varchar(255) NOT NULL PRIMARY KEY, QMUSERTYPE varchar(10) "
                  "NOT NULL, QMWRITEACCESS varchar(1) NOT NULL, QMSIGNRIGHTS varchar(1) NOT NULL, "
                  "READONLYPRESENTATION varchar(1) NULL, WRITEONLYPRESENTATION varchar(1) NULL, "
                  "WRITEONLYDICOMDIR varchar(1) NULL, READONLYDICOMDIR varchar(1) NULL, "
                  "DELETEDICOMDIR varchar(1) NULL, DELETEPROCESSING varchar(1) NULL, "
                  "DELETEPRESENTATION varchar(1) NULL)"});
        q.execSQL();
        for (int i = 0; i < names.size(); ++i) {
            // Skipping a name when (i + n) % 3 == 0 gives each table a different subset. In the
            // first table (n = 0), names 0, 3 and 6 are left out; in the second (n = 1), names 2
            // and 5 are.
            if ((i + n) % 3 == 0)
                continue;
            // A key falls under OTHERDOM when (i + n) % 5 == 4. For example, "users" (i = 4) in
            // the first table gets that domain, so the picture also shows keys outside this host's
            // domain.
            const QString domain = (i + n) % 5 == 4 ? QStringLiteral("OTHERDOM") : host;
            q.setSql({QStringLiteral("INSERT INTO ") + table + " VALUES ('" + domain + "\\" +
                      names[i] + "', 'Ordinary', 'T', 'F', 'T', NULL, 'F', NULL, 'T', NULL, 'F')"});
            q.execSQL();
        }
        ++n;
    }
    qmad::review::ReviewContext context;
    context.connection = &connection;
    context.server = folder;
    context.database = QStringLiteral("QUILLMOR");
    context.domain = host;
    qmad::review::TfrmAccessReview window(context);
    window.resize(1280, 720);
    window.show();
    window.FormShow();
    window.tvLines->resizeColumnsToContents();
    // Lets the pending layout and paint events run, so that grab() captures the fitted columns.
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
