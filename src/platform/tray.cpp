/*
 * Builds the tray's idle menu from the settings, creates the tray with it and turns menu clicks
 * into actions. Each item carries a string id; a click comes back as that id, is matched against a
 * fixed table, and the action found is started with the shared core state. The table also holds
 * the ids of the status menu, so one handler serves both menus. A process-wide slot keeps the tray
 * handle, which records the status on display and the status item's id for other threads to read
 * and replace.
 */
#include "platform/tray.h"

#include <array>
#include <utility>

#include "lib/state.h"
#include "logging/log.h"
#include "platform/state_slot.h"

namespace kovane::tray {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::platform::tray";

using actions::Action;
using settings::ShortcutSettings;
using shell::TrayMenuItem;

platform::StateSlot<TrayHandle> g_handle;

TrayMenuItem separator() {
  return TrayMenuItem{.kind = TrayMenuItem::Kind::Separator};
}

// Takes the finished item by value and adds only the accelerator, so normal and check items share
// one validation. The accelerator text is copied, which lets the item outlive the settings that
// the view points into.
TrayMenuItem make_item(const shell::AppHandle& app, TrayMenuItem item, std::optional<std::string_view> accelerator) {
  if (accelerator) {
    if (auto parsed = app.parse_accelerator(*accelerator); parsed) {
      item.accelerator = std::string(*accelerator);
    } else {
      log::warn(kTarget, "menu shortcut label rejected for `{}`: {}", item.id, parsed.error());
    }
  }
  return item;
}

struct MenuAction {
  std::string_view id;
  Action action;
};

// The id of a clickable item needs a row here, or its click is dropped. "pause", "resume" and
// "stop" come from the status menu alone; the "header" and "status" lines are disabled and have no
// row.
constexpr std::array<MenuAction, 17> kMenuActions{{
    {"quick_record", Action::QuickRecord},
    {"record_window", Action::RecordWindow},
    {"record_area", Action::RecordArea},
    {"screenshot", Action::Screenshot},
    {"screenshot_area", Action::ScreenshotArea},
    {"pick_colour", Action::PickColour},
    {"toggle_microphone", Action::ToggleMicrophone},
    {"toggle_system_audio", Action::ToggleSystemAudio},
    {"toggle_camera", Action::ToggleCamera},
    {"toggle_panel", Action::ToggleCapturePanel},
    {"open_recordings", Action::OpenRecordings},
    {"open", Action::OpenApp},
    {"settings", Action::OpenSettings},
    {"quit", Action::Quit},
    {"pause", Action::Pause},
    {"resume", Action::Resume},
    {"stop", Action::Stop},
}};

}  // namespace

// Reading and replacing happen under one lock, so a caller can compare the result with what it
// passed in and detect a change without missing another thread's update in between.
TrayStatus TrayHandle::exchange_status(TrayStatus status) {
  std::lock_guard lock(status_mutex_);
  return std::exchange(status_, status);
}

TrayStatus TrayHandle::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

// Returns a copy, which stays valid after the lock is released even if another thread replaces the
// id.
std::optional<std::string> TrayHandle::status_item() const {
  std::lock_guard lock(item_mutex_);
  return status_item_;
}

void TrayHandle::set_status_item(std::optional<std::string> id) {
  std::lock_guard lock(item_mutex_);
  status_item_ = std::move(id);
}

bool register_tray_handle(std::shared_ptr<TrayHandle> handle) {
  return g_handle.manage(std::move(handle));
}

std::shared_ptr<TrayHandle> tray_handle() {
  return g_handle.get();
}

TrayMenuItem tray_item_with_shortcut(const shell::AppHandle& app, std::string id, std::string text,
                                     std::optional<std::string_view> accelerator) {
  return make_item(app, TrayMenuItem{.id = std::move(id), .text = std::move(text)}, accelerator);
}

TrayMenuItem tray_check_item_with_shortcut(const shell::AppHandle& app, std::string id, std::string text,
                                           std::optional<std::string_view> accelerator, bool checked) {
  return make_item(
      app,
      TrayMenuItem{.kind = TrayMenuItem::Kind::Check, .id = std::move(id), .text = std::move(text), .checked = checked},
      accelerator);
}

// The returned view points into `settings`, so it must be used before that object is changed or
// destroyed.
std::optional<std::string_view> shortcut_label(const settings::Settings& settings,
                                               std::string ShortcutSettings::*field) {
  // The master switch comes first: a combination may still be configured while shortcuts are off,
  // and showing it would promise a key that does nothing.
  if (!settings.shortcuts.enabled) return std::nullopt;
  const std::string& text = settings.shortcuts.*field;
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<TrayMenuItem> build_tray_menu(const shell::AppHandle& app, const settings::Settings& settings) {
  auto label = [&](std::string ShortcutSettings::*field) { return shortcut_label(settings, field); };
  std::vector<TrayMenuItem> menu;
  menu.push_back(TrayMenuItem{.id = "header", .text = "kovane capture", .enabled = false});
  menu.push_back(separator());
  // The label borrows the start/stop combination, though the two differ: the key toggles
  // recording, while a click runs QuickRecord.
  menu.push_back(tray_item_with_shortcut(app, "quick_record", "Quick Record", label(&ShortcutSettings::start_stop)));
  menu.push_back(TrayMenuItem{.id = "record_window", .text = "Record Window\u2026"});
  menu.push_back(
      tray_item_with_shortcut(app, "record_area", "Record Area\u2026", label(&ShortcutSettings::record_area)));
  menu.push_back(tray_item_with_shortcut(app, "screenshot", "Screenshot", label(&ShortcutSettings::screenshot)));
  menu.push_back(tray_item_with_shortcut(app, "screenshot_area", "Screenshot Area\u2026",
                                         label(&ShortcutSettings::screenshot_area)));
  menu.push_back(
      tray_item_with_shortcut(app, "pick_colour", "Pick Colour\u2026", label(&ShortcutSettings::pick_colour)));
  menu.push_back(separator());
  // The check marks of this group are copied from the settings passed in; a menu already built
  // does not follow later changes, so it has to be built again.
  menu.push_back(tray_check_item_with_shortcut(app, "toggle_microphone", "Microphone",
                                               label(&ShortcutSettings::toggle_microphone),
                                               settings.recording.microphone));
  menu.push_back(tray_check_item_with_shortcut(app, "toggle_system_audio", "System Audio",
                                               label(&ShortcutSettings::toggle_system_audio),
                                               settings.recording.system_audio));
  menu.push_back(tray_check_item_with_shortcut(app, "toggle_camera", "Webcam Overlay",
                                               label(&ShortcutSettings::toggle_camera), settings.camera.enabled));
  menu.push_back(tray_check_item_with_shortcut(
      app, "toggle_panel", "Capture Dock", label(&ShortcutSettings::toggle_dock), settings.general.show_capture_panel));
  menu.push_back(separator());
  menu.push_back(tray_item_with_shortcut(app, "open_recordings", "Open Recordings", std::nullopt));
  menu.push_back(tray_item_with_shortcut(app, "open", "Open kovane capture", label(&ShortcutSettings::open_app)));
  // Settings and Quit have fixed accelerators that bypass shortcut_label, so they are shown even
  // when shortcuts are switched off.
  menu.push_back(tray_item_with_shortcut(app, "settings", "Settings\u2026", "CommandOrControl+Comma"));
  menu.push_back(separator());
  menu.push_back(tray_item_with_shortcut(app, "quit", "Quit kovane capture", "CommandOrControl+Q"));
  return menu;
}

// The handle is registered last: if creating the tray or setting its visibility fails, the shell's
// error is returned and this call registers no handle.
shell::ShellStatus create_tray(shell::AppHandle& app, const settings::Settings& settings) {
  auto menu = build_tray_menu(app, settings);
  // The handle outlives the tray: both last until the process ends.
  if (auto created = app.create_tray(std::move(menu), [&app](const std::string& id) { on_tray_menu_event(app, id); });
      !created) {
    return created;
  }
  // With the icon switched off in the settings the tray is still created, only hidden, and its
  // handle is registered all the same.
  if (auto shown = app.set_tray_visible(settings.general.show_menu_bar_icon); !shown) return shown;
  register_tray_handle(std::make_shared<TrayHandle>());
  return {};
}

std::optional<actions::Action> action_for_menu_id(std::string_view id) {
  // The bounds are the shortest and longest ids in the table: "open" has 4 characters and
  // "toggle_system_audio" has 19. A new id outside that range would never match unless the bounds
  // move with it.
  if (id.size() < 4 || id.size() > 19) return std::nullopt;
  for (const auto& entry : kMenuActions) {
    if (entry.id == id) return entry.action;
  }
  return std::nullopt;
}

void on_tray_menu_event(shell::AppHandle&, const std::string& id) {
  auto action = action_for_menu_id(id);
  if (!action) return;
  // Fetched at each click rather than when the tray is created, so a tray made before the core
  // state exists starts working once it does.
  auto core = core_state();
  if (!core) return;
  actions::spawn_action(std::move(core), *action);
}

}  // namespace kovane::tray
