#include "MainWindowFactory.h"

#include "AccountHandlers.h"
#include "CaretakerHandlers.h"
#include "DatabaseHandlers.h"
#include "DirectoryHandlers.h"
#include "HistoryHandlers.h"
#include "Reabout.h"
#include "ReviewHandlers.h"
#include "RightsHandlers.h"

void AttachAboutBox(TfrmQMADUserMain& window) {
    window.showAboutBox = [w = &window] {
        TAboutBox box(w);
        box.exec();
    };
}

std::unique_ptr<TfrmQMADUserMain> CreateMainWindow() {
    auto window = std::make_unique<TfrmQMADUserMain>();

    // Each subsystem connects its own handlers to the window's controls; the handlers live
    // in the subsystem's folder. One call per subsystem, before the creation steps run.
    AttachAboutBox(*window);
    AttachDirectoryHandlers(window.get());  // first: it puts the account tree's model in place
    AttachRightsHandlers(window.get());
    AttachCaretakerHandlers(window.get());
    AttachAccountHandlers(window.get());
    AttachDatabaseHandlers(window.get());
    AttachReviewHandlers(window.get());
    AttachHistoryHandlers(window.get());

    window->FormCreate();
    return window;
}
