#pragma once

// File choosers (GtkFileChooserNative, so a portal can serve them). The dialog runs on the main
// thread; a caller on another thread waits for the user's answer.

#include <filesystem>
#include <functional>
#include <optional>

#include "shell/app.h"

typedef struct _GtkWindow GtkWindow;

namespace kovane::shell {

enum class FileDialogKind { OpenFile, SaveFile, PickFolder };

// `parent` is looked up on the main thread when the dialog opens; it may return nullptr.
std::optional<std::filesystem::path> run_file_dialog(FileDialogKind kind, const FileDialogOptions& options,
                                                     std::function<GtkWindow*()> parent);

}  // namespace kovane::shell
