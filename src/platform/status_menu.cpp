/*
 * Turns a recorder state and an elapsed time into what the tray displays. Recorder states are
 * first folded into four modes, and the title, the status line and the menu then choose their
 * content by mode. The functions keep no state and only return values, so putting the result on
 * the tray is left to the caller.
 */
#include "platform/status_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace kovane::tray {

using recorder::RecorderState;
using settings::ShortcutSettings;
using shell::TrayMenuItem;

// The switch has no default label, so compilers that check enum switches can point out a state
// without a mode; the return after it covers values outside the enum.
TrayMode tray_mode(RecorderState state) {
  switch (state) {
    case RecorderState::Idle:
    case RecorderState::Completed:
    case RecorderState::Failed: return TrayMode::Idle;
    case RecorderState::Recording: return TrayMode::Recording;
    case RecorderState::Paused: return TrayMode::Paused;
    case RecorderState::Preparing:
    case RecorderState::Stopping:
    case RecorderState::Finalizing:
    case RecorderState::Processing:
    case RecorderState::Recovering: return TrayMode::Saving;
  }
  return TrayMode::Idle;
}

std::string elapsed_text(double elapsed_seconds) {
  std::uint64_t whole = 0;
  // Infinity is caught here along with NaN and reads as zero rather than as a huge time.
  if (std::isfinite(elapsed_seconds) && elapsed_seconds > 0) {
    // Clamped below 2^64 so that the conversion stays defined.
    whole = static_cast<std::uint64_t>(std::floor(std::min(elapsed_seconds, 1.8e19)));
  }
  // For 3725.9 seconds `whole` is 3725, giving 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so
  // "01:02:05". The width of two is a minimum: 360000 seconds give "100:00:00".
  return fmt::format("{:02}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
}

std::optional<std::string> tray_title(TrayMode mode, std::string_view elapsed) {
  switch (mode) {
    case TrayMode::Idle: return std::nullopt;
    case TrayMode::Recording: return fmt::format("\u25CF {}", elapsed);
    case TrayMode::Paused: return fmt::format("\u275A\u275A {}", elapsed);
    case TrayMode::Saving: return std::string("Saving\u2026");
  }
  return std::nullopt;
}

std::string status_line(TrayMode mode, std::string_view elapsed) {
  switch (mode) {
    case TrayMode::Recording: return fmt::format("\u25CF Recording {}", elapsed);
    case TrayMode::Paused: return fmt::format("Paused {}", elapsed);
    case TrayMode::Saving:
    case TrayMode::Idle: break;
  }
  return "Saving recording\u2026";
}

std::vector<TrayMenuItem> build_status_menu(const shell::AppHandle& app, const settings::Settings& settings,
                                            TrayStatus status, std::string_view elapsed) {
  // Yields views into the strings of `settings`; the item helpers copy the text, so the finished
  // menu does not depend on them.
  auto label = [&](std::string ShortcutSettings::*field) { return shortcut_label(settings, field); };
  const bool active = status.mode == TrayMode::Recording || status.mode == TrayMode::Paused;

  std::vector<TrayMenuItem> menu;
  menu.push_back(
      TrayMenuItem{.id = std::string(kStatusItemId), .text = status_line(status.mode, elapsed), .enabled = false});
  menu.push_back(TrayMenuItem{.kind = TrayMenuItem::Kind::Separator});
  // Pause and Resume show the same combination but have separate ids: a click asks for one
  // definite action, while the key press toggles.
  if (status.mode == TrayMode::Recording) {
    menu.push_back(tray_item_with_shortcut(app, "pause", "Pause", label(&ShortcutSettings::pause_resume)));
  }
  if (status.mode == TrayMode::Paused) {
    menu.push_back(tray_item_with_shortcut(app, "resume", "Resume", label(&ShortcutSettings::pause_resume)));
  }
  // Saving skips this block, so nothing in its menu can pause, stop or capture.
  if (active) {
    menu.push_back(tray_item_with_shortcut(app, "stop", "Stop", label(&ShortcutSettings::start_stop)));
    // The webcam item appears only when the camera is enabled, and its check mark follows
    // visibility, not enablement.
    if (status.camera_enabled) {
      menu.push_back(tray_check_item_with_shortcut(app, "toggle_camera", "Show Webcam",
                                                   label(&ShortcutSettings::toggle_camera), status.camera_visible));
    }
    menu.push_back(tray_item_with_shortcut(app, "screenshot", "Screenshot", label(&ShortcutSettings::screenshot)));
  }
  menu.push_back(TrayMenuItem{.kind = TrayMenuItem::Kind::Separator});
  menu.push_back(tray_item_with_shortcut(app, "open", "Open kovane capture", std::nullopt));
  return menu;
}

}  // namespace kovane::tray
