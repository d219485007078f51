#pragma once

// Whether a path names a regular file, where anything that cannot be asked counts as not one.

#include <filesystem>

namespace kovane::filesystem {

// True when `path` is a regular file or a link to one; a missing, unreadable or other kind of
// entry is false, never an error.
inline bool is_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::status(path, ec));
}

}  // namespace kovane::filesystem
