#pragma once

// What the tray shows while a recording runs: the mode derived from the recorder's state, the
// elapsed time, the title beside the icon and the status menu that replaces the idle menu.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray.h"
#include "recorder/snapshot.h"

namespace kovane::tray {

TrayMode tray_mode(recorder::RecorderState state);

// "HH:MM:SS", hours not wrapped; negative and non-numbers read as zero.
std::string elapsed_text(double elapsed_seconds);

// The text beside the icon; none while idle.
std::optional<std::string> tray_title(TrayMode mode, std::string_view elapsed);

// The first, disabled line of the status menu ("● Recording 00:00:05").
std::string status_line(TrayMode mode, std::string_view elapsed);

// The id of the status menu's first item.
inline constexpr std::string_view kStatusItemId = "status";

// The status menu for a mode other than Idle, with the configured shortcuts as labels.
std::vector<shell::TrayMenuItem> build_status_menu(const shell::AppHandle& app, const settings::Settings& settings,
                                                   TrayStatus status, std::string_view elapsed);

}  // namespace kovane::tray
