/*
 * Builds the default settings: storage folders found from the desktop and the home folder, and a
 * fixed set of shortcuts. default_settings joins these two parts and leaves the other sections as
 * Settings constructs them. The folders are looked up on each call, so the result can change with
 * the environment. clear_duplicate_shortcuts stands apart from that path and works on settings it
 * is handed.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "settings/settings.h"
#include "settings/text.h"
#include "shell/user_folders.h"

namespace kovane::settings {
namespace {

// Gives an empty string on failure, and also for a user without an entry, where getpwuid_r returns
// 0 but leaves found null.
std::string user_database_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no fixed limit to report; 512 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 512);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  // pw_dir points into buffer, so it must be copied to a string before buffer is destroyed.
  return found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

// A base that ends in a slash gets no second one: "/" and "Videos" give "/Videos".
std::string join(std::string base, std::string_view part) {
  if (base.empty() || base.back() != '/') base.push_back('/');
  base.append(part);
  return base;
}

}  // namespace

std::string home_folder() {
  const char* env = std::getenv("HOME");
  // An empty HOME counts as unset and falls through to the user database.
  if (env != nullptr && *env != '\0') return env;
  auto from_db = user_database_home();
  if (!from_db.empty()) return from_db;
  return "/";
}

StorageSettings default_storage_settings() {
  const auto home = home_folder();
  StorageSettings storage;
  // The desktop's Videos and Pictures folders, else the usual names below the home folder.
  const auto videos = shell::user_folder(shell::UserFolder::Videos, home).value_or(join(home, "Videos"));
  const auto pictures = shell::user_folder(shell::UserFolder::Pictures, home).value_or(join(home, "Pictures"));
  storage.recordings_dir = to_valid_utf8(join(videos, "kovane capture Recordings"));
  storage.screenshots_dir = to_valid_utf8(join(pictures, "kovane capture Shots"));
  storage.file_name_template = "Kovane Recording - {date} {time}";
  storage.temp_cleanup = TempCleanup::Days30;
  return storage;
}

// No two of these texts are equal. Keep it so when adding one, because clear_duplicate_shortcuts
// empties a later shortcut that repeats one of the first five.
ShortcutSettings default_shortcut_settings() {
  ShortcutSettings s;
  s.enabled = true;
  s.start_stop = "CommandOrControl+Alt+2";
  s.pause_resume = "CommandOrControl+Alt+3";
  s.screenshot = "CommandOrControl+Alt+1";
  s.record_area = "CommandOrControl+Alt+4";
  s.toggle_camera = "CommandOrControl+Alt+6";
  s.screenshot_area = "CommandOrControl+Alt+5";
  s.toggle_microphone = "CommandOrControl+Alt+7";
  s.toggle_system_audio = "CommandOrControl+Alt+8";
  s.toggle_dock = "CommandOrControl+Alt+9";
  s.open_app = "CommandOrControl+Alt+0";
  s.toggle_drawing = "CommandOrControl+Alt+Shift+D";
  s.pick_colour = "CommandOrControl+Alt+Shift+C";
  return s;
}

Settings default_settings() {
  Settings s;
  s.storage = default_storage_settings();
  s.shortcuts = default_shortcut_settings();
  return s;
}

ShortcutSettings clone_shortcut_settings(const ShortcutSettings& shortcuts) {
  return shortcuts;
}

// The first five shortcuts win: a later one with the same text, ignoring ASCII case, is emptied.
// If start_stop is "Ctrl+Alt+2", a toggle_dock of "ctrl+alt+2" is cleared. Only text is compared,
// so "Control+Alt+2" would stay, and entries within the same group are not compared with each
// other.
Settings clear_duplicate_shortcuts(Settings settings) {
  auto& s = settings.shortcuts;
  const std::string first[] = {ascii_lower(s.start_stop), ascii_lower(s.pause_resume), ascii_lower(s.screenshot),
                               ascii_lower(s.record_area), ascii_lower(s.toggle_camera)};
  for (std::string* later : {&s.screenshot_area, &s.toggle_microphone, &s.toggle_system_audio, &s.toggle_dock,
                             &s.open_app, &s.toggle_drawing, &s.pick_colour}) {
    if (later->empty()) continue;
    const auto lowered = ascii_lower(*later);
    for (const auto& taken : first) {
      if (lowered == taken) {
        later->clear();
        break;
      }
    }
  }
  return settings;
}

}  // namespace kovane::settings
