#pragma once

// The shell's file and folder panels for the settings and preset commands. Each waits for the
// user on a worker of the blocking pool, never on the main thread. Without an application handle
// (headless tools) there is no one to ask: the panels fail with NotSupported.

#include <filesystem>
#include <optional>

#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::shell {
struct FileDialogOptions;
}

namespace kovane::settings {

enum class DialogKind { PickFolder, OpenFile, SaveFile };

// The chosen path, or nullopt when the user cancelled. `options` must stay alive until the
// answer (the caller keeps them in a local).
runtime::Task<AppResult<std::optional<std::filesystem::path>>> ask_for_path(DialogKind kind,
                                                                            const shell::FileDialogOptions& options);

// The home folder as the storage defaults find it ("/" when there is none).
std::filesystem::path dialog_home_folder();

}  // namespace kovane::settings
