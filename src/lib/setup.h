#pragma once

// The setup hook: turns the bare application into the running system, once, on the main thread,
// when the shell's loop starts.

#include <filesystem>
#include <memory>

#include "core/core.h"
#include "errors/app_error.h"

namespace kovane {
namespace shell {
class AppHandle;
}
namespace native {
class NativeEventReceiver;
}

// Folders, database, settings and the shared state: the part of start-up that needs no window.
// `host` is the Host implementation the new Core carries.
AppResult<CoreRef> build_core(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir,
                              std::shared_ptr<native::NativeInvoker> native, std::shared_ptr<Host> host);

// Marks the sessions an unexpected exit cut short as interrupted, opens the library folders to the
// web view, completes the deletions it cut short and removes orphaned side files.
AppStatus mark_interrupted_sessions(const CoreRef& core);

// The host core's last step before the process ends: closes the library, so that its file alone
// holds everything. Tasks still running afterwards find the library closed.
void end_core(Core& core);

// The hook the shell runs; any error ends the process.
std::expected<void, std::string> setup_app(shell::AppHandle& app, std::shared_ptr<native::NativeInvoker> native,
                                           std::shared_ptr<native::NativeEventReceiver> events);

}  // namespace kovane
