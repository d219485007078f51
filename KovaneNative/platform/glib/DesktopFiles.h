#pragma once

// What the desktop does with a file the program already has: move it to the Trash, show it in the
// file manager, open it in its default application. Any thread.

#include <filesystem>

#include "NativeError.h"

namespace kovane::native::glib {

// GIO's Trash; a volume without a Trash folder is refused, never a plain delete.
// IoError "The item could not be moved to the Trash: <reason>".
NativeStatus moveToTrash(const std::filesystem::path& path);

// The file manager's ShowItems over the session bus, falling back to opening the folder.
// IoError "No application could open the file" when neither works.
NativeStatus revealInFileManager(const std::filesystem::path& path);

// IoError "No application could open the file".
NativeStatus openWithDefaultApplication(const std::filesystem::path& path);

}  // namespace kovane::native::glib
