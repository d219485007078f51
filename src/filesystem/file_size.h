#pragma once

// A file's size where a missing or unreadable file simply counts as empty.

#include <cstdint>
#include <filesystem>

namespace kovane::filesystem {

// The size in bytes of the file at `path` (links followed), or 0 when it cannot be read.
inline std::uint64_t size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace kovane::filesystem
