#pragma once

// The desktop's save dialog (GtkFileChooserNative): it asks before replacing a file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kovane::native::gtk {

// Shows the dialog without blocking the main loop and calls `done` once, on the main thread, with
// the chosen path or none when the user cancelled. Main thread only.
void chooseSaveLocation(const std::string& suggestedName, const std::string& extension,
                        std::function<void(std::optional<std::filesystem::path>)> done);

}  // namespace kovane::native::gtk
