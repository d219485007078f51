#pragma once

// A hidden folder of the process's own beside the files it works on: made with a new unique
// name (permission 0700, never an existing folder), so whatever the user keeps under a similar
// name is never touched, and everything made inside it goes when it goes.

#include <filesystem>
#include <string_view>

#include "errors/app_error.h"

namespace kovane::filesystem {

// Creates "{parent}/{prefix}XXXXXX" with a random suffix.
AppResult<std::filesystem::path> make_temp_dir(const std::filesystem::path& parent, std::string_view prefix);

// Removes a folder made by make_temp_dir when the owner leaves its scope, with what it holds.
class TempDirGuard {
 public:
  explicit TempDirGuard(std::filesystem::path dir) : dir_(std::move(dir)) {}
  TempDirGuard(const TempDirGuard&) = delete;
  TempDirGuard& operator=(const TempDirGuard&) = delete;
  ~TempDirGuard() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace kovane::filesystem
