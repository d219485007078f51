#include "settings/dialogs.h"

#include "platform/app_handle.h"
#include "settings/settings.h"
#include "shell/app.h"

namespace kovane::settings {

runtime::Task<AppResult<std::optional<std::filesystem::path>>> ask_for_path(DialogKind kind,
                                                                            const shell::FileDialogOptions& options) {
  shell::AppHandle* app = platform::app_handle();
  if (app == nullptr) {
    co_return std::unexpected(AppError::not_supported("File panels are not available without the application window."));
  }
  // The body holds only plain values and a pointer to the options, which live in this frame
  // until the panel has answered: this compiler mishandles non-trivial captures moved through
  // coroutine arguments.
  const shell::FileDialogOptions* asked = &options;
  auto ask = [app, kind, asked] {
    switch (kind) {
      case DialogKind::PickFolder: return app->pick_folder(*asked);
      case DialogKind::OpenFile: return app->open_file(*asked);
      case DialogKind::SaveFile: return app->save_file(*asked);
    }
    return std::optional<std::filesystem::path>{};
  };
  co_return co_await runtime::run_blocking(std::move(ask));
}

std::filesystem::path dialog_home_folder() {
  return home_folder();
}

}  // namespace kovane::settings
