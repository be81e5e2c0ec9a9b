// Benchmark (not a test): logs the main window into a domain with the running account's
// Kerberos ticket, presses "Sök" with an empty search text and prints how long the listing took
// and how many entries the account tree got. With --fill N it instead times filling the tree
// with N entries in one batch and showing its last row.
//
// With --rights N the window first opens an embedded product database (the demo database in a
// temporary server folder) whose first product's rights table holds N rows keyed
// DOMAIN\bulkNNNNN, every (BULK / N)-th bulk user of the test domain, and each run presses "Sök"
// twice: once over the whole domain and once with "Visa endast de som redan har rättigheter".
//
//   bench_DomainSearch DOMAIN --server ldap://127.0.0.x --ca ca.pem [--repeat N]
//                      [--rights N --bulk BULK]
//   bench_DomainSearch --fill 100000
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <cstdio>
#include <vector>

#include "ADHelper.h"
#include "AccountTreeModel.h"
#include "DirectoryHandlers.h"
#include "DomainLogin.h"
#include "MainWindowFactory.h"
#include "Messages.h"
#include "ProgramFolder.h"
#include "StageButtons.h"
#include "TestServer.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: bench_DomainSearch DOMAIN --server URI --ca FILE [--repeat N]\n"
                 "                          [--rights N --bulk BULK]\n"
                 "       bench_DomainSearch --fill N\n");
    return 2;
}

int fillTree(TfrmQMADUserMain& w, int count) {
    auto* tree = qmad::directory::AccountTreeOf(w);
    QElapsedTimer clock;
    clock.start();
    std::vector<qmad::directory::AccountTreeEntry> batch;
    batch.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        batch.push_back({QStringLiteral("user%1: User %1").arg(i), 3, 1});
    const qint64 built = clock.elapsed();
    tree->clear();
    tree->append(batch);
    w.trUser->scrollToBottom();
    QCoreApplication::processEvents();
    std::printf("fill: %d entries, %lld ms (%lld ms building the entries), rows %d\n", count,
                static_cast<long long>(clock.elapsed()), static_cast<long long>(built),
                tree->rowCount());
    // The next search empties the full tree first.
    clock.restart();
    tree->clear();
    QCoreApplication::processEvents();
    std::printf("clear: %lld ms\n", static_cast<long long>(clock.elapsed()));
    return 0;
}

const QString kBenchDatabase = QStringLiteral("BENCH");

// `rows` rights rows of the first product, keyed by bulk users spread over the whole bulk OU.
// Written beside the window's connection once opening the database has made the table.
void addRightsRows(const qmad::testsupport::TestServer& server, const QString& domain, int rows,
                   int bulk) {
    const int step = bulk / rows;
    for (int i = 1; i <= rows; ++i)
        server.exec(kBenchDatabase,
                    QStringLiteral("INSERT INTO QUILLMORADACCESS (ADUSERORGROUPNAME, QMUSERTYPE, "
                                   "QMWRITEACCESS, QMSIGNRIGHTS) VALUES ('%1\\bulk%2', "
                                   "'Ordinary', 'T', 'F')")
                        .arg(domain)
                        .arg(i * step, 5, 10, QLatin1Char('0')));
}

// One press of "Sök", with or without the rights filter; prints its time and what it asked.
void timeSearch(TfrmQMADUserMain& w, bool onlyWithRights, const char* label, qint64 loginMs) {
    w.cbAlreadyRights->setChecked(onlyWithRights);
    const auto before = qmad::adsi::ADsStatistics();
    QElapsedTimer clock;
    clock.start();
    RunGuarded([&] { qmad::directory::btnSearchADClick(w); });
    const qint64 searchMs = clock.elapsed();
    const auto after = qmad::adsi::ADsStatistics();
    std::printf("%s: %d entries, %lld ms (login %lld ms; pages %lld, requests %lld)\n", label,
                w.trUser->model()->rowCount(), static_cast<long long>(searchMs),
                static_cast<long long>(loginMs), static_cast<long long>(after.pages - before.pages),
                static_cast<long long>(after.operations - before.operations));
}

}  // namespace

int main(int argc, char* argv[]) {
    // As the programs do in their main: a write to a connection the controller has closed gives
    // an error status instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString domain, server, ca;
    int repeat = 1, fill = 0, rights = 0, bulk = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--server") {
            server = next;
            ++i;
        } else if (a == "--ca") {
            ca = next;
            ++i;
        } else if (a == "--repeat") {
            repeat = next.toInt();
            ++i;
        } else if (a == "--rights") {
            rights = next.toInt();
            ++i;
        } else if (a == "--bulk") {
            bulk = next.toInt();
            ++i;
        } else if (a == "--fill") {
            fill = next.toInt();
            ++i;
        } else if (!a.startsWith("--")) {
            domain = a;
        } else {
            return usage();
        }
    }
    if (fill <= 0 && (domain.isEmpty() || server.isEmpty()))
        return usage();
    if (rights > 0 && bulk < rights)
        return usage();

    QTemporaryDir folder;
    {
        QFile ini(folder.filePath("journal.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write(QStringLiteral("[Directory]\nServer.%1=%2\nCAFile=%3\n")
                      .arg(domain.isEmpty() ? QStringLiteral("NONE") : domain, server, ca)
                      .toUtf8());
    }
    SetProgramFolderForTesting(folder.path());
    qmad::adsi::ADsLibraryBinding binding;
    auto w = CreateMainWindow();
    w->show();
    if (fill > 0)
        return fillTree(*w, fill);

    qmad::testsupport::TestServer products;
    if (rights > 0) {
        products.createDatabase(kBenchDatabase, qmad::testsupport::TestServer::demoScriptPath());
        const QStringList messages =
            qmad::testsupport::OpenDatabaseThroughStages(*w, products.folder(), kBenchDatabase);
        if (!messages.isEmpty()) {
            std::fprintf(stderr, "the database did not open: %s\n",
                         qPrintable(messages.join(QStringLiteral(" | "))));
            return 1;
        }
        addRightsRows(products, domain, rights, bulk);
    }

    // A message box would wait for an answer: print it and close it.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "message: %s\n", qPrintable(box->text()));
            box->reject();
        }
    });
    boxes.start(100);

    // The handlers themselves: without a database the login box stays covered.
    w->Edit3->setText(domain);
    QElapsedTimer clock;
    clock.start();
    qmad::directory::BitBtn6Click(*w);
    const qint64 loginMs = clock.elapsed();
    if (!w->DomainContainer) {
        std::fprintf(stderr, "login into %s failed\n", qPrintable(domain));
        return 1;
    }
    for (int run = 0; run < repeat; ++run) {
        timeSearch(*w, false, "search", loginMs);
        if (rights > 0)
            timeSearch(*w, true, "filtered", loginMs);
    }
    w.reset();
    return 0;
}
