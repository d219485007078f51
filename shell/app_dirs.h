#pragma once

// The per-application folders under the XDG base directories, named after the application
// identifier: data and cache, the log folder in the state directory, and a private runtime
// folder for the single-instance socket.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kovane::shell {

struct AppDirs {
  std::filesystem::path data;     // $XDG_DATA_HOME/<id>
  std::filesystem::path cache;    // $XDG_CACHE_HOME/<id>
  std::filesystem::path logs;     // $XDG_STATE_HOME/<id>/logs
  std::filesystem::path runtime;  // $XDG_RUNTIME_DIR/<id>, or the cache folder's "runtime" without one
  std::filesystem::path config;   // $XDG_CONFIG_HOME/<id>; empty when neither it nor HOME is set
};

using EnvLookup = std::function<const char*(const char* name)>;

// Relative XDG values are ignored, as the XDG base directory rules require; HOME is needed only for
// defaults.
std::expected<AppDirs, std::string> app_dirs(std::string_view identifier, const EnvLookup& env);

// The user's XDG data folder (for the desktop entry of the link handler).
std::expected<std::filesystem::path, std::string> xdg_data_home(const EnvLookup& env);
// The user's XDG configuration folder (for the default handler of the program's links).
std::expected<std::filesystem::path, std::string> xdg_config_home(const EnvLookup& env);

// Creates `dir` if missing and makes sure only the current user can reach it: it must be a real
// folder owned by the user; its permission is set to 0700.
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace kovane::shell
