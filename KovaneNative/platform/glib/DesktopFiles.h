#pragma once

// What the desktop does with a file the program already has: move it to the Trash, show it in the
// file manager, open it in its default application. Any thread; a reveal finishes on the calling
// thread's main context (the main loop, for the bridge's reveal).

#include <filesystem>

#include "bridge/NativeError.h"

namespace kovane::native::glib {

// GIO's Trash; a volume without a Trash folder is refused, never a plain delete.
// IoError "The item could not be moved to the Trash: <reason>".
NativeStatus moveToTrash(const std::filesystem::path& path);

// Asks the file manager (ShowItems over the session bus) to show the file and returns at once;
// when it does not answer within 5 s, or there is none, the folder opens in its default
// application. Nothing is reported back.
NativeStatus revealInFileManager(const std::filesystem::path& path);

// IoError "No application could open the file".
NativeStatus openWithDefaultApplication(const std::filesystem::path& path);

}  // namespace kovane::native::glib
