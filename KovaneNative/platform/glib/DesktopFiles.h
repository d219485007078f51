#pragma once

// What the desktop does with a file the program already has: move it to the Trash, show it in the
// file manager, open it in its default application. Any thread; a reveal finishes on the calling
// thread's main context (the main loop, for the bridge's reveal).

#include <filesystem>
#include <functional>

#include "bridge/NativeError.h"

namespace kovane::native::glib {

// GIO's Trash; a volume without a Trash folder is refused, never a plain delete.
// IoError "The item could not be moved to the Trash: <reason>".
NativeStatus moveToTrash(const std::filesystem::path& path);

// Asks a running file manager (ShowItems over the session bus) to show the file; without one the
// folder opens in its default application. `done` is called once on the calling thread's main
// context: as soon as the file manager has the request (its own answer is not awaited; should it
// fail, the folder opens then), or with IoError "No file manager could show the file" when neither
// a file manager nor an application for the folder could be reached.
void revealInFileManager(const std::filesystem::path& path, std::function<void(NativeStatus)> done);

// IoError "No application could open the file".
NativeStatus openWithDefaultApplication(const std::filesystem::path& path);

}  // namespace kovane::native::glib
