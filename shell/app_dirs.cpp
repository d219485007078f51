/*
 * Works out the per-application folders from environment values supplied by a lookup function, and
 * separately creates a folder and restricts it to its owner. Each base folder goes through one
 * helper, which takes an absolute XDG value or falls back to a default below HOME. Building the
 * paths touches no disk, so a caller that needs a folder to exist runs ensure_private_dir on it
 * first.
 */
#include "shell/app_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace kovane::shell {
namespace {

std::expected<std::filesystem::path, std::string> base_dir(const EnvLookup& env, const char* variable,
                                                           std::string_view home_default) {
  // XDG_DATA_HOME=/data gives /data; unset, empty or relative, it is passed over, and HOME=/home/u
  // gives /home/u/.local/share.
  if (const char* value = env(variable); value && value[0] == '/') return std::filesystem::path(value);
  const char* home = env("HOME");
  if (!home || home[0] != '/') {
    return std::unexpected(fmt::format("cannot find the folder for {}: HOME is not set", variable));
  }
  return std::filesystem::path(home) / home_default;
}

}  // namespace

std::expected<std::filesystem::path, std::string> xdg_data_home(const EnvLookup& env) {
  return base_dir(env, "XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, std::string> xdg_config_home(const EnvLookup& env) {
  return base_dir(env, "XDG_CONFIG_HOME", ".config");
}

std::expected<AppDirs, std::string> app_dirs(std::string_view identifier, const EnvLookup& env) {
  auto data = xdg_data_home(env);
  if (!data) return std::unexpected(data.error());
  auto cache = base_dir(env, "XDG_CACHE_HOME", ".cache");
  if (!cache) return std::unexpected(cache.error());
  auto state = base_dir(env, "XDG_STATE_HOME", ".local/state");
  if (!state) return std::unexpected(state.error());

  AppDirs dirs;
  dirs.data = *data / identifier;
  dirs.cache = *cache / identifier;
  // A failure leaves config empty instead of ending the call: without HOME, the other folders can
  // still come from their own variables.
  if (auto config = xdg_config_home(env)) dirs.config = *config / identifier;
  dirs.logs = *state / identifier / "logs";
  if (const char* runtime = env("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    dirs.runtime = std::filesystem::path(runtime) / identifier;
  } else {
    dirs.runtime = dirs.cache / "runtime";
  }
  return dirs;
}

std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  struct stat st {};
  // lstat examines the name itself, so a symbolic link to a folder fails the S_ISDIR test below.
  if (::lstat(dir.c_str(), &st) != 0) {
    return std::unexpected(fmt::format("cannot inspect {}: {}", dir.string(), std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{} is not a folder", dir.string()));
  if (st.st_uid != ::geteuid()) return std::unexpected(fmt::format("{} belongs to another user", dir.string()));
  // The mask includes the setuid, setgid and sticky bits, so mode 02700 also leads to a chmod.
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected(fmt::format("cannot make {} private: {}", dir.string(), std::strerror(errno)));
  }
  return {};
}

}  // namespace kovane::shell
