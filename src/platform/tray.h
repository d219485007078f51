#pragma once

// The tray icon: its idle menu with the configured shortcuts as labels, the record that keeps
// what the tray shows, and the handler of menu clicks.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/actions.h"
#include "settings/settings.h"
#include "shell/app.h"

namespace kovane::tray {

enum class TrayMode : std::uint8_t { Idle, Recording, Paused, Saving };

struct TrayStatus {
  bool camera_enabled = false;
  bool camera_visible = false;
  TrayMode mode = TrayMode::Idle;
  bool operator==(const TrayStatus&) const = default;
};

// Created once with the tray icon and kept for the life of the process. Recorder tasks and the
// settings save read and replace its two fields, each under its own short lock; neither lock is
// held across a call into the shell.
class TrayHandle {
 public:
  // Stores `status` and returns the status stored before.
  TrayStatus exchange_status(TrayStatus status);
  TrayStatus status() const;

  // The id of the status menu's first item while a status menu is shown.
  std::optional<std::string> status_item() const;
  void set_status_item(std::optional<std::string> id);

 private:
  mutable std::mutex status_mutex_;
  TrayStatus status_;
  mutable std::mutex item_mutex_;
  std::optional<std::string> status_item_;
};

// The process-wide tray record; a second registration keeps the first and returns false.
bool register_tray_handle(std::shared_ptr<TrayHandle> handle);
std::shared_ptr<TrayHandle> tray_handle();

// A normal, enabled item. An accelerator the shell cannot read is logged as
// "menu shortcut label rejected for `{}`: {}" and the item is made without it.
shell::TrayMenuItem tray_item_with_shortcut(const shell::AppHandle& app, std::string id, std::string text,
                                            std::optional<std::string_view> accelerator);
shell::TrayMenuItem tray_check_item_with_shortcut(const shell::AppHandle& app, std::string id, std::string text,
                                                  std::optional<std::string_view> accelerator, bool checked);

// The configured accelerator text of a shortcut field, when shortcuts are on and it is set.
std::optional<std::string_view> shortcut_label(const settings::Settings& settings,
                                               std::string settings::ShortcutSettings::*field);

// The menu shown while the recorder is free, from a settings snapshot.
std::vector<shell::TrayMenuItem> build_tray_menu(const shell::AppHandle& app, const settings::Settings& settings);

// Creates the tray icon with the idle menu, shows or hides it per the settings and registers
// the tray record. Runs once, from the setup hook.
shell::ShellStatus create_tray(shell::AppHandle& app, const settings::Settings& settings);

// The action of a menu item id of either menu (exact match).
std::optional<actions::Action> action_for_menu_id(std::string_view id);

// The tray's click handler: starts the item's action; unknown ids and clicks before the shared
// state exists are dropped.
void on_tray_menu_event(shell::AppHandle& app, const std::string& id);

}  // namespace kovane::tray
