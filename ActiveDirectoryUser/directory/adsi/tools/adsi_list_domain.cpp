// Lists a domain through the directory binding layer, as the account tree does (each user
// bound by its path and its properties read), and prints the count and the time taken.
// Usage: adsi_list_domain DOMAIN [--server URI] [--ca FILE] [--dns IP]
//        [--user NAME --password-file FILE]
// Without --user the running account's Kerberos ticket is used.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <csignal>
#include <cstdio>

#include "ADHelper.h"

using namespace qmad::adsi;

int main(int argc, char** argv) {
    // As the programs do in their main: a write to a connection the controller has closed gives
    // an error status instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: adsi_list_domain DOMAIN [--server URI] [--ca FILE] "
                     "[--dns IP] [--user NAME --password-file FILE]\n");
        return 2;
    }
    const QString domain = args.takeFirst();
    DirectoryOptions options;
    QString user, password;
    while (args.size() >= 2) {
        const QString option = args.takeFirst(), value = args.takeFirst();
        if (option == "--server")
            options.servers.insert(domain.toUpper(), value);
        else if (option == "--ca")
            options.caFile = value;
        else if (option == "--dns")
            options.dnsServer = value;
        else if (option == "--user")
            user = value;
        else if (option == "--password-file") {
            QFile f(value);
            if (f.open(QIODevice::ReadOnly))
                password = QString::fromUtf8(f.readLine()).trimmed();
        }
    }
    ADsLibraryBinding binding;
    if (!ADsAvailable()) {
        std::fprintf(stderr, "%s\n", qPrintable(ADsBindingError()));
        return 1;
    }
    ADsConfigure(options);

    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<IADsContainer> container;
    const QString path = QStringLiteral("WinNT://") + domain;
    const HRESULT hr = user.isEmpty() ? ADsGetObject(path, container)
                                      : ADsOpenObject(path, user, password, 1, container);
    if (hr != S_OK) {
        std::fprintf(stderr, "login failed: 0x%08x %s\n", static_cast<unsigned>(hr),
                     qPrintable(ADsStatusText(hr)));
        return 1;
    }
    const qint64 loginMs = timer.restart();
    long users = 0, groups = 0;
    try {
        AdsCheck(container->put_Filter({"user", "Group"}));
        EnumerateContainer(container, [&](const std::shared_ptr<IADs>& object) {
            QString name, className;
            AdsCheck(object->get_Name(name));
            AdsCheck(object->get_Class(className));
            if (className == "User") {
                std::shared_ptr<IADsUser> u;
                ADsGetObject(path + "/" + name, u);
                if (!u)
                    throw AdsError(E_POINTER, "cannot bind " + name);
                QString fullName;
                bool disabled = false, locked = false;
                AdsCheck(u->get_FullName(fullName));
                AdsCheck(u->get_AccountDisabled(disabled));
                AdsCheck(u->get_IsAccountLocked(locked));
                ++users;
            } else if (className == "Group") {
                QVariant type;
                AdsCheck(object->Get("groupType", type));
                ++groups;
            }
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "listing failed: %s\n", e.what());
        return 1;
    }
    const qint64 listMs = timer.elapsed();
    const DirectoryStatistics s = ADsStatistics();
    container.reset();
    std::printf(
        "users=%ld groups=%ld login_ms=%lld list_ms=%lld pages=%lld searches=%lld "
        "operations=%lld\n",
        users, groups, static_cast<long long>(loginMs), static_cast<long long>(listMs),
        static_cast<long long>(s.pages), static_cast<long long>(s.searches),
        static_cast<long long>(s.operations));
    return 0;
}
