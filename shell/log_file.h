#pragma once

// The log file with its keep-one rotation: a record that would push a non-empty file past the
// limit first replaces the file with a new, empty one; a record longer than the limit still goes
// whole into an empty file. No older file is kept.
//
// Threads: not synchronised; the owning sink serialises every call.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/unique_fd.h"

namespace kovane::shell {

class KeepOneLogFile {
 public:
  // Opens for appending (created 0666 before the umask); a file already at the limit is replaced
  // before anything is written.
  static std::expected<KeepOneLogFile, std::string> open(std::filesystem::path path, std::size_t max_size);

  // Writes one formatted record as one unit.
  std::expected<void, std::string> write(std::string_view record);

  std::size_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  KeepOneLogFile(std::filesystem::path path, std::size_t max_size) : path_(std::move(path)), max_size_(max_size) {}
  std::expected<void, std::string> open_file();
  std::expected<void, std::string> rotate();

  std::filesystem::path path_;
  std::size_t max_size_;
  UniqueFd fd_;
  std::size_t size_ = 0;
};

}  // namespace kovane::shell
