#pragma once

// Opening files whose paths come from the caller (track files, pictures, music, recordings):
// without blocking, and only when they are regular files, so a FIFO or a device cannot hang or
// feed an export.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "bridge/NativeError.h"

namespace kovane::native::render {

// Owns one POSIX file descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opens the file for reading, once, following links: the checks are made on the open file, so a
// link to a regular file opens, and a name switched to something else in between cannot slip past
// them. Fails with a platform error naming the cause when it cannot be opened or is not a regular
// file.
NativeResult<FileDescriptor> openRegularFileForReading(const std::filesystem::path& path);

// Longest line a track file may hold; longer lines are skipped as malformed.
inline constexpr std::size_t kMaxTrackLineBytes = 64 * 1024;

// Calls `line` for every non-empty line of the regular file at `path` (without its "\n"), in
// order, skipping lines longer than kMaxTrackLineBytes. Fails when the file cannot be opened or
// read; lines already delivered stay delivered.
NativeStatus forEachTrackLine(const std::filesystem::path& path, const std::function<void(std::string_view)>& line);

}  // namespace kovane::native::render
