/*
 * Keeps one log file under a size limit by counting its bytes in memory instead of asking the file
 * system before each record. Opening takes the starting count from the file itself, and each write
 * then either fits or first goes through rotation, which closes, deletes and reopens the path.
 * Failures come back as text carrying the path and the system's reason.
 */
#include "shell/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace kovane::shell {
namespace {

std::string errno_text(std::string_view what, const std::filesystem::path& path) {
  return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

}  // namespace

std::expected<KeepOneLogFile, std::string> KeepOneLogFile::open(std::filesystem::path path, std::size_t max_size) {
  KeepOneLogFile file(std::move(path), max_size);
  if (auto opened = file.open_file(); !opened) return std::unexpected(opened.error());
  if (file.size_ >= file.max_size_) {
    if (auto rotated = file.rotate(); !rotated) return std::unexpected(rotated.error());
  }
  return file;
}

std::expected<void, std::string> KeepOneLogFile::open_file() {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_text("cannot open log file", path_));
  fd_.reset(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_text("cannot read the size of", path_));
  size_ = static_cast<std::size_t>(st.st_size);
  return {};
}

std::expected<void, std::string> KeepOneLogFile::rotate() {
  fd_.reset();
  // ENOENT counts as success: the aim is a free name, and a file already removed by someone else
  // leaves one.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno_text("cannot delete", path_));
  size_ = 0;
  return open_file();
}

std::expected<void, std::string> KeepOneLogFile::write(std::string_view record) {
  // With a limit of 100 and 90 bytes present, a 10-byte record fits and an 11-byte one rotates
  // first. A missing descriptor, left by a rotation that could not delete or reopen, makes the
  // next write try again.
  if (!fd_ || (size_ > 0 && size_ + record.size() > max_size_)) {
    if (auto rotated = rotate(); !rotated) return rotated;
  }
  std::size_t done = 0;
  while (done < record.size()) {
    // One call may take just part of the record, so the loop resumes at the first unwritten byte.
    const ssize_t n = ::write(fd_.get(), record.data() + done, record.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text("cannot write", path_));
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += done;
  return {};
}

}  // namespace kovane::shell
