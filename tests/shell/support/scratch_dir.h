/*
 * Gives a test its own uniquely named folder under the system's temporary directory and deletes
 * the whole tree when the object goes out of scope.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kovane::shell::testing {

// A private folder made with mkdtemp(3), removed with its contents.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovane-shell-XXXXXX").string();
    // Replaces the X's in place, so `pattern` then holds the real name; on failure `path_` stays
    // empty.
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace kovane::shell::testing
