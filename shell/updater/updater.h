#pragma once

// The updater facility: reads the feed, compares versions, downloads the package, checks its
// signature and unpacks it beside the installed program, where it replaces the program in one
// step. The restart is the shell's (AppHandle::restart).
//
// Threads: every operation blocks on network or disk; call them from the host's blocking pool.
// An Updater holds no state between calls.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/updater/http_fetch.h"
#include "shell/updater/minisign.h"
#include "shell/updater/update_feed.h"

namespace kovane::shell::updater {

// Where to look for updates and the key that signs them.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // exactly one
  std::string pubkey;                  // base64 of a minisign public-key file
};

// The settings of "updater.json" in `config_dir` when that file exists ({"endpoints": [url],
// "pubkey": text}), else `builtin`. A file that cannot be read is an error, never a fall-back.
std::expected<UpdaterSettings, std::string> read_updater_settings(const std::filesystem::path& config_dir,
                                                                  const UpdaterSettings& builtin);

struct UpdaterLimits {
  FetchLimits feed{.max_bytes = kMaxFeedBytes};
  FetchLimits download{.total = std::chrono::milliseconds{0}, .max_bytes = 512ull * 1024 * 1024};
  std::uint64_t max_program_bytes = 512ull * 1024 * 1024;
  std::chrono::milliseconds version_probe{5000};
};

struct UpdaterContext {
  UpdaterSettings settings;
  std::string current_version;         // "0.7.0"
  std::string platform;                // "linux-x86_64"
  std::filesystem::path program;       // the installed program, resolved when it started
  std::filesystem::path download_dir;  // a private folder for packages being downloaded
  UpdaterLimits limits;
};

// A new program unpacked beside the installed one; removed unless it replaces it.
class StagedProgram {
 public:
  StagedProgram() = default;
  StagedProgram(std::filesystem::path file, std::filesystem::path target);
  StagedProgram(StagedProgram&& other) noexcept;
  StagedProgram& operator=(StagedProgram&& other) noexcept;
  ~StagedProgram();

  const std::filesystem::path& file() const { return file_; }
  // Renames the new program over the installed one: one step, so the program is never missing.
  std::expected<void, std::string> replace_target();

 private:
  std::filesystem::path file_;
  std::filesystem::path target_;
};

class Updater {
 public:
  // Checks the settings: exactly one https endpoint and a readable key.
  static std::expected<Updater, std::string> create(UpdaterContext context);

  // The announced update when it is newer than the running version, else nothing.
  std::expected<std::optional<UpdateFeed>, std::string> check() const;

  // Why this copy may not replace itself, before anything is downloaded.
  std::expected<void, std::string> check_replaceable() const;

  // Downloads the package, checks its signature, unpacks the program beside the installed one and
  // has it answer "--version" with the announced version.
  std::expected<StagedProgram, std::string> stage(const UpdateFeed& update) const;

  // Removes packages and unpacked programs that a run ended before using.
  static void remove_leftovers(const std::filesystem::path& download_dir, const std::filesystem::path& program);

  const std::filesystem::path& program() const { return context_.program; }

 private:
  Updater(UpdaterContext context, MinisignKey key);

  UpdaterContext context_;
  MinisignKey key_;
};

}  // namespace kovane::shell::updater
