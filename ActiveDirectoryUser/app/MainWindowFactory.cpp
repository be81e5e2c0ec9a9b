#include "MainWindowFactory.h"

#include "Reabout.h"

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

    window->FormCreate();
    return window;
}
