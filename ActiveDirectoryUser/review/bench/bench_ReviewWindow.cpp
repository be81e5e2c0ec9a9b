// Benchmark (not a test): the review window filled in on a product database of an embedded
// server folder, as "Rättighetsöversikt..." fills it: the database is opened and the domain
// logged into with the running account's Kerberos ticket, then the window is built, shown and
// filled (rights rows, the directory facts of every keyed account, table, chart) and painted
// once. Prints how long the filling took, besides the whole process that bench-review.sh times.
//
//   bench_ReviewWindow SERVER_FOLDER DATABASE DOMAIN SETTINGS_INI
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <csignal>
#include <cstdio>

#include "ADHelper.h"
#include "DbConnection.h"
#include "DirectoryOptions.h"
#include "Uaccessreview.h"

int main(int argc, char* argv[]) {
    // As the programs do in their main: a write to a connection the controller has closed gives
    // an error status instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr,
                     "usage: bench_ReviewWindow SERVER_FOLDER DATABASE DOMAIN SETTINGS_INI\n");
        return 2;
    }
    const QString folder = args[1], database = args[2], domain = args[3], settings = args[4];

    qmad::db::DbConnection connection;
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=%1;Data Source=%2")
            .arg(database, folder));
    connection.open();

    namespace adsi = qmad::adsi;
    adsi::ADsBindLibrary();
    adsi::ADsConfigure(adsi::ReadDirectoryOptions(settings));
    std::shared_ptr<adsi::IADsContainer> container;
    const adsi::HRESULT hr = adsi::ADsGetObject(QStringLiteral("WinNT://") + domain, container);
    if (hr != adsi::S_OK || !container) {
        std::fprintf(stderr, "login into %s failed: %s\n", qPrintable(domain),
                     qPrintable(adsi::ADsStatusText(hr)));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qmad::review::ReviewContext context;
    context.connection = &connection;
    context.server = folder;
    context.database = database;
    context.domain = domain;
    qmad::review::TfrmAccessReview window(context);
    window.show();
    window.FormShow();
    window.repaint();
    QApplication::processEvents();
    std::printf("window: %d lines shown, %lld ms\n", window.tvLines->model()->rowCount(),
                static_cast<long long>(clock.elapsed()));
    return 0;
}
