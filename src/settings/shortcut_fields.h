/*
 * Ties the key and label of each shortcut to its string in ShortcutSettings, so that code can loop
 * over the table instead of naming the members.
 */
#pragma once

// The twelve accelerator fields of the shortcut section in field order, with the labels the
// messages and the tray use.

#include <array>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace kovane::settings {

// With a document s, s.shortcuts.*field.member is the string itself, to read or to change.
struct ShortcutField {
  std::string_view key;
  std::string_view label;
  std::string ShortcutSettings::*member;
};

// Validation walks this order, so of several overlong shortcuts the first one listed is reported.
// A thirteenth entry does not compile until the array size is raised.
inline constexpr std::array<ShortcutField, 12> kShortcutFields{{
    {"start_stop", "Start/Stop", &ShortcutSettings::start_stop},
    {"pause_resume", "Pause/Resume", &ShortcutSettings::pause_resume},
    {"screenshot", "Screenshot", &ShortcutSettings::screenshot},
    {"record_area", "Record Area", &ShortcutSettings::record_area},
    {"toggle_camera", "Webcam Overlay", &ShortcutSettings::toggle_camera},
    {"screenshot_area", "Screenshot Area", &ShortcutSettings::screenshot_area},
    {"toggle_microphone", "Microphone", &ShortcutSettings::toggle_microphone},
    {"toggle_system_audio", "System Audio", &ShortcutSettings::toggle_system_audio},
    {"toggle_dock", "Show/Hide Dock", &ShortcutSettings::toggle_dock},
    {"open_app", "Open kovane capture", &ShortcutSettings::open_app},
    {"toggle_drawing", "Draw on Screen", &ShortcutSettings::toggle_drawing},
    {"pick_colour", "Pick Colour", &ShortcutSettings::pick_colour},
}};

}  // namespace kovane::settings
