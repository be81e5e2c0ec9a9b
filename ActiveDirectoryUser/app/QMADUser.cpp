// Program start: the options, the application, its title, the main window, the event loop.

#include "ADHelper.h"
#include "CommandLine.h"
#include "MainWindowFactory.h"
#include "Messages.h"
#include "QmadApplication.h"

int main(int argc, char* argv[]) {
    if (const auto answered = AnswerCommandLine(argc, argv))
        return *answered;
    // The directory library is bound first and released last; a failure is silent.
    qmad::adsi::ADsLibraryBinding directoryBinding;
    QmadApplication app(argc, argv);
    SetApplicationTitle(QStringLiteral("Active Directory Administratör för Quillmor program"));
    auto window = CreateMainWindow();
    window->show();
    return app.exec();
}
