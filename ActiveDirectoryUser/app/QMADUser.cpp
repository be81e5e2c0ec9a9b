// Program start: the options, the process-wide settings, the application, its title, the main
// window, the event loop.

#include <csignal>

#include "ADHelper.h"
#include "CommandLine.h"
#include "FreeTdsConfigFolder.h"
#include "MainWindowFactory.h"
#include "Messages.h"
#include "QmadApplication.h"

int main(int argc, char* argv[]) {
    // Process-wide settings, made here before any thread starts and never by the libraries: a
    // write to a connection (or an output) whose peer has gone, such as a directory
    // controller's idle disconnect, gives an error status instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    if (const auto answered = AnswerCommandLine(argc, argv))
        return *answered;
    // FreeTDS finds the certificate checks of an SQL Server connection in this process's own
    // configuration file.
    const qmad::db::FreeTdsConfigFolder freeTdsConfig;
    qputenv("FREETDSCONF", freeTdsConfig.environmentValue());
    // The directory library is bound first and released last; a failure is silent.
    qmad::adsi::ADsLibraryBinding directoryBinding;
    QmadApplication app(argc, argv);
    SetApplicationTitle(QStringLiteral("Active Directory Administratör för Quillmor program"));
    auto window = CreateMainWindow();
    window->show();
    return app.exec();
}
