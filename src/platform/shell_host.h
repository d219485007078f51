#pragma once

// The one Host: talks to the shell's application handle for events, notifications, the tray,
// the page's media scope, global shortcuts and the main window.
//
// Threads: every operation may run on any thread at once; the shell posts GTK work to the main
// loop. `applied_shortcuts_` sits behind its own short lock, never held across a shell call.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/core.h"
#include "platform/host.h"
#include "platform/media_scope.h"
#include "platform/shortcuts.h"
#include "platform/tray.h"
#include "settings/settings.h"
#include "shell/app.h"

namespace kovane::platform {

class ShellHost final : public Host {
 public:
  // Where the host finds the state registered after it was created. The defaults are the
  // process-wide registrations (the shared state, the tray record, the shortcut registry).
  struct Registry {
    std::function<CoreRef()> core;
    std::function<std::shared_ptr<tray::TrayHandle>()> tray;
    std::function<std::shared_ptr<shortcuts::ShortcutRegistry>()> shortcuts;
  };
  static Registry process_registry();

  explicit ShellHost(shell::AppHandle& app, Registry registry = process_registry());

  void emit(std::string_view event, nlohmann::json payload) override;
  void notify(std::string title, std::string body) override;
  void update_tray(const recorder::RecorderSnapshot& snapshot) override;
  void allow_media_path(const std::string& path) override;
  void allow_media_paths(const std::vector<std::string>& paths) override;
  void apply_shortcuts(const settings::Settings& settings) override;
  void navigate(std::optional<std::string> route) override;
  void show_main_window(bool minimize) override;
  void quit() override;

  // Installs the menu for a status: the idle menu for Idle, else the status menu.
  void rebuild_status_menu(tray::TrayHandle& tray, const settings::Settings& settings, tray::TrayStatus status,
                           std::string_view elapsed);

 private:
  // Opens the asset protocol to a checked grant, or logs why not.
  void grant_media(std::expected<MediaGrant, std::string> grant);

  shell::AppHandle& app_;
  Registry registry_;
  MediaScopeRoots media_roots_;
  std::mutex applied_mutex_;
  std::optional<settings::ShortcutSettings> applied_shortcuts_;
};

}  // namespace kovane::platform
