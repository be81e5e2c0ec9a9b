// Program start: the application, its title, the main window, the event loop.

#include "MainWindowFactory.h"
#include "Messages.h"
#include "QmadApplication.h"

int main(int argc, char* argv[]) {
    QmadApplication app(argc, argv);
    SetApplicationTitle(QStringLiteral("Active Directory Administratör för Quillmor program"));
    auto window = CreateMainWindow();
    window->show();
    return app.exec();
}
