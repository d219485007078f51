#include "platform/image/AtomicWrite.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace kovane::native::image {
namespace {

NativeStatus writeFailed(int error) {
  return fail(ErrorCode::ioError, std::string("Failed to write image file: ") + std::strerror(error));
}

// Owns the temporary file until it is renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) { fd_ = ::mkostemp(path_.data(), O_CLOEXEC); }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_ && fd_ != -1) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the descriptor and reports a failed close (data lost on some file systems).
  int close() {
    int result = ::close(fd_);
    fd_ = -2;  // closed but still ours to unlink
    return result;
  }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// The process's file mode mask, read without changing it (umask() would change it for every
// thread for a moment).
mode_t currentMask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

// Renames without replacing: one step where the file system can, else a hard link (which never
// replaces) and the temporary's removal. EEXIST when something is at the target.
int renameKeepingTarget(const std::string& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Writes every byte and flushes them to disk; 0 or the error.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A file without a name until it is linked at the target, so that a process killed while writing
// leaves nothing behind. None where the file system has no unnamed files.
std::optional<NativeStatus> writeUnnamedThenLink(const std::filesystem::path& folder,
                                                 const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return writeFailed(errno);
  }
  int error = writeAll(fd, bytes);
  if (error == 0) {
    // Linking never replaces: EEXIST when something is at the target.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == EEXIST) return fail(ErrorCode::ioError, "Output file already exists");
  if (error != 0) return writeFailed(error);
  return NativeStatus{};
}

}  // namespace

NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                 ExistingTarget existing) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (existing == ExistingTarget::keep) {
    if (auto done = writeUnnamedThenLink(folder, target, bytes)) return *done;
  }
  TemporaryFile temp((folder / ("." + target.filename().string() + ".XXXXXX")).string());
  if (temp.fd() < 0) return writeFailed(errno);
  // mkostemp makes the file 0600; a picture is as readable as any other file the user saves.
  ::fchmod(temp.fd(), 0666 & ~currentMask());

  if (const int error = writeAll(temp.fd(), bytes); error != 0) return writeFailed(error);
  if (temp.close() != 0) return writeFailed(errno);
  if (existing == ExistingTarget::keep) {
    if (const int error = renameKeepingTarget(temp.path(), target); error != 0) {
      if (error == EEXIST) return fail(ErrorCode::ioError, "Output file already exists");
      return writeFailed(error);
    }
  } else if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    return writeFailed(errno);
  }
  temp.keep();
  return {};
}

}  // namespace kovane::native::image
