#pragma once

// A hidden working folder of the process's own beside the file it works on, named by the rule of
// every working file (kovane_working_files.h) and made exclusively (permission 0700, never an
// existing folder), so whatever the user keeps beside it is never touched, and everything made
// inside it goes when it goes.

#include <filesystem>

#include "errors/app_error.h"

namespace kovane::filesystem {

// Creates the folder beside `target`, in the target's folder.
AppResult<std::filesystem::path> make_working_dir_beside(const std::filesystem::path& target);

// Removes a folder made by make_working_dir_beside when the owner leaves its scope, with what it
// holds.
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
