/*
 * Carries the core's requests to the desktop shell: events for the page, notifications, tray,
 * media access, shortcuts and the main window. The core, the tray record and the shortcut registry
 * are looked up through the registry functions at each use, because they may be registered after
 * the host; while one is missing, the work that needs it is skipped. The tray menu is rebuilt from
 * two sides, by update_tray when the status changes and by apply_shortcuts when settings are
 * applied while idle. Shell failures do not reach the caller; they are logged or ignored.
 */
#include "platform/shell_host.h"

#include <nlohmann/json.hpp>

#include "lib/state.h"
#include "logging/log.h"
#include "platform/status_menu.h"
#include "recorder/snapshot.h"
#include "settings/settings_store.h"

namespace kovane::platform {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::platform::host";
constexpr std::string_view kTrayTarget = "kovane_capture_lib::platform::tray";
constexpr std::string_view kMainWindow = "main";

// Collects the folders that media grants are checked against. A data or cache folder the shell
// cannot name is left out, and the host keeps the result for its lifetime.
MediaScopeRoots media_roots_of(const shell::AppHandle& app) {
  MediaScopeRoots roots{.home = settings::home_folder()};
  if (auto data = app.app_data_dir(); data) roots.library.push_back(*data);
  if (auto cache = app.app_cache_dir(); cache) roots.library.push_back(*cache);
  return roots;
}

}  // namespace

ShellHost::Registry ShellHost::process_registry() {
  return Registry{.core = core_state, .tray = tray::tray_handle, .shortcuts = shortcuts::registry_state};
}

ShellHost::ShellHost(shell::AppHandle& app, Registry registry)
    : app_(app), registry_(std::move(registry)), media_roots_(media_roots_of(app)) {}

void ShellHost::emit(std::string_view event, nlohmann::json payload) {
  std::string text;
  try {
    // dump throws on text that is not valid UTF-8. The event is then logged and dropped, so the
    // exception does not reach the caller.
    text = payload.dump();
  } catch (const nlohmann::json::exception& e) {
    log::warn(kTarget, "failed to emit `{}`: {}", event, e.what());
    return;
  }
  if (auto sent = app_.emit(event, std::move(text)); !sent) {
    log::warn(kTarget, "failed to emit `{}`: {}", event, sent.error());
  }
}

void ShellHost::notify(std::string title, std::string body) {
  app_.notify(std::move(title), std::move(body));
}

// Brings the tray in line with a recorder snapshot. The elapsed time is not part of TrayStatus, so
// a passing second changes the title and the status line but does not rebuild the menu.
void ShellHost::update_tray(const recorder::RecorderSnapshot& snapshot) {
  auto tray = registry_.tray();
  auto core = registry_.core();
  if (!tray || !core) return;

  const tray::TrayStatus status{.camera_enabled = snapshot.camera_enabled,
                                .camera_visible = snapshot.camera_visible,
                                .mode = tray::tray_mode(snapshot.state)};
  const std::string elapsed = tray::elapsed_text(snapshot.elapsed_seconds);
  if (tray->exchange_status(status) != status) {
    rebuild_status_menu(*tray, settings::settings_snapshot(*core), status, elapsed);
  }

  (void)app_.set_tray_title(tray::tray_title(status.mode, elapsed));
  // Only these two modes have their status line refreshed in place, and only if the installed menu
  // has a status item.
  if (status.mode == tray::TrayMode::Recording || status.mode == tray::TrayMode::Paused) {
    if (auto item = tray->status_item()) (void)app_.set_tray_item_text(*item, tray::status_line(status.mode, elapsed));
  }
}

void ShellHost::rebuild_status_menu(tray::TrayHandle& tray, const settings::Settings& settings, tray::TrayStatus status,
                                    std::string_view elapsed) {
  std::vector<shell::TrayMenuItem> menu;
  if (status.mode == tray::TrayMode::Idle) {
    // The idle menu has no status line, so the stored id is cleared; otherwise later text updates
    // would address an item that is gone.
    tray.set_status_item(std::nullopt);
    menu = tray::build_tray_menu(app_, settings);
  } else {
    menu = tray::build_status_menu(app_, settings, status, elapsed);
    tray.set_status_item(std::string(tray::kStatusItemId));
  }
  if (auto installed = app_.set_tray_menu(std::move(menu)); !installed) {
    log::warn(kTrayTarget, "tray menu update failed: {}", installed.error());
  }
}

void ShellHost::allow_media_path(const std::string& path) {
  grant_media(media_grant_for(path, media_roots_));
}

void ShellHost::allow_media_paths(const std::vector<std::string>& paths) {
  for (auto& grant : media_grants_for(paths, media_roots_)) grant_media(std::move(grant));
}

// Takes the outcome of the path check, so a refused path and a shell that declines both end in a
// warning. For a list of paths, one failure does not stop the rest.
void ShellHost::grant_media(std::expected<MediaGrant, std::string> grant) {
  if (!grant) {
    log::warn(kTarget, "could not extend media scope: {}", grant.error());
    return;
  }
  if (auto allowed = app_.allow_asset_path(grant->path, grant->recursive); !allowed) {
    log::warn(kTarget, "could not extend media scope: {}", allowed.error());
  }
}

void ShellHost::apply_shortcuts(const settings::Settings& settings) {
  bool changed = false;
  {
    std::lock_guard lock(applied_mutex_);
    // The first call finds nothing applied and counts as a change. Later calls with equal
    // shortcuts skip the registration but still refresh the tray below.
    changed = !applied_shortcuts_ || *applied_shortcuts_ != settings.shortcuts;
    applied_shortcuts_ = settings::clone_shortcut_settings(settings.shortcuts);
  }
  if (changed) {
    std::vector<std::string> failures;
    if (auto registry = registry_.shortcuts())
      failures = shortcuts::sync_shortcuts(app_, *registry, settings.shortcuts);
    for (const auto& failure : failures) log::warn(kTarget, "shortcut not registered: {}", failure);
  }

  auto tray = registry_.tray();
  if (!tray) return;
  (void)app_.set_tray_visible(settings.general.show_menu_bar_icon);
  // Settings changes rebuild the menu only while idle, where the elapsed text is not used and can
  // be empty. In other modes the menu is left to update_tray.
  if (auto status = tray->status(); status.mode == tray::TrayMode::Idle) {
    rebuild_status_menu(*tray, settings, status, "");
  }
}

void ShellHost::navigate(std::optional<std::string> route) {
  if (app_.has_window(kMainWindow)) {
    (void)app_.window_request(kMainWindow, shell::WindowRequest::Unminimize);
    (void)app_.window_request(kMainWindow, shell::WindowRequest::Show);
    (void)app_.window_request(kMainWindow, shell::WindowRequest::Focus);
  }
  if (route) {
    // Invalid UTF-8 in the route is replaced instead of throwing, unlike in emit. The event is
    // sent even if there is no main window; without a route, the call only brings the window
    // forward.
    auto payload = nlohmann::json{{"route", *route}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)app_.emit("app://navigate", std::move(payload));
  }
}

void ShellHost::show_main_window(bool minimize) {
  if (!app_.has_window(kMainWindow)) return;
  if (minimize) {
    if (auto done = app_.window_request(kMainWindow, shell::WindowRequest::Minimize); !done) {
      log::warn(kTarget, "main window {} failed: {}", "minimize", done.error());
    }
    return;
  }
  // The order matters: the window is unminimized, then shown, then focused. The first failure ends
  // the sequence, since the later steps build on the earlier ones.
  for (auto request : {shell::WindowRequest::Unminimize, shell::WindowRequest::Show, shell::WindowRequest::Focus}) {
    if (auto done = app_.window_request(kMainWindow, request); !done) {
      log::warn(kTarget, "main window {} failed: {}", "restore", done.error());
      return;
    }
  }
}

void ShellHost::quit() {
  app_.exit(0);
}

}  // namespace kovane::platform
