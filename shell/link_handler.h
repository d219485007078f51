#pragma once

// Makes the program the desktop's handler of its link schemes, so that opening a
// "kovane-capture://…" link reaches it: the installed desktop entry when there is one that
// declares the schemes, else a handler entry for the running program in the user's applications
// folder; and that entry becomes the scheme's default in the user's mimeapps.list when no other
// program is the default already.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::shell {

struct LinkHandlerSetup {
  std::string product_name;     // "kovane capture"
  std::string installed_entry;  // the installed desktop entry's id ("com.kovane.capture.desktop")
  std::string handler_entry;    // the id of the entry written for a program that is not installed
  std::filesystem::path executable;
  std::vector<std::string> schemes;
  std::filesystem::path data_home;               // $XDG_DATA_HOME
  std::vector<std::filesystem::path> data_dirs;  // $XDG_DATA_DIRS
  std::filesystem::path config_home;             // $XDG_CONFIG_HOME
  // The desktop entry id the desktop opens a MIME type with now, if any.
  std::function<std::optional<std::string>(const std::string& mime_type)> current_default;
};

struct LinkHandlerOutcome {
  std::string entry;                      // the entry id that handles the links
  bool entry_written = false;             // a handler entry was written or updated
  std::vector<std::string> defaults_set;  // the MIME types made to open with it
};

std::expected<LinkHandlerOutcome, std::string> register_link_handler(const LinkHandlerSetup& setup);

// Whether the desktop entry at `path` declares every scheme as a MIME type it opens.
bool entry_handles_schemes(const std::filesystem::path& path, std::span<const std::string> schemes);

// mimeapps.list text with `entry` as the default of `mime_type`; nothing when the text names a
// default for it already. Other groups, keys and comments are kept.
std::optional<std::string> with_default_application(std::string_view mimeapps, const std::string& mime_type,
                                                    const std::string& entry);

// The data folders of $XDG_DATA_DIRS (by default /usr/local/share and /usr/share).
std::vector<std::filesystem::path> xdg_data_dirs(const char* value);

}  // namespace kovane::shell
