#pragma once

#include <memory>

#include "Uqmadusermain.h"

// Builds the main window: its controls, the handlers of every subsystem, then the creation
// steps (FormCreate). The caller shows it.
std::unique_ptr<TfrmQMADUserMain> CreateMainWindow();

// The menu "&Om..." opens TAboutBox owned by the window.
void AttachAboutBox(TfrmQMADUserMain& window);
