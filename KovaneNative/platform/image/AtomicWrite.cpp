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
#include <vector>

namespace kovane::native::image {
namespace {

// The system's reason alone; the public functions say what failed.
NativeStatus writeFailed(int error) {
  return fail(ErrorCode::ioError, std::strerror(error));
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

}  // namespace

namespace {

NativeStatus writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return writeFailed(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

constexpr std::string_view kAlreadyThere = "Output file already exists";

NativeStatus alreadyThere() {
  return fail(ErrorCode::ioError, std::string(kAlreadyThere));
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

// A file without a name until it is linked at the target, so that a process killed while writing
// leaves nothing behind. None where the file system has no unnamed files.
template <class Fill>
std::optional<NativeStatus> writeUnnamedThenLink(const std::filesystem::path& folder,
                                                 const std::filesystem::path& target, Fill fill) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return writeFailed(errno);
  }
  NativeStatus status = fill(fd);
  int error = 0;
  if (status && ::fsync(fd) != 0) error = errno;
  if (status && error == 0) {
    // Linking never replaces: EEXIST when something is at the target.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) error = errno;
  }
  if (::close(fd) != 0 && status && error == 0) error = errno;
  if (!status) return status;
  if (error == EEXIST) return alreadyThere();
  if (error != 0) return writeFailed(error);
  return NativeStatus{};
}

// Creates the temporary file, lets `fill` write it, then flushes, closes and renames it.
template <class Fill>
NativeStatus replaceAtomically(const std::filesystem::path& target, Fill fill, ExistingTarget existing) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (existing == ExistingTarget::keep) {
    if (auto done = writeUnnamedThenLink(folder, target, fill)) return *done;
  }
  TemporaryFile temp((folder / ("." + target.filename().string() + ".XXXXXX")).string());
  if (temp.fd() < 0) return writeFailed(errno);
  // mkostemp makes the file 0600; the copy is as readable as any other file the user saves.
  ::fchmod(temp.fd(), 0666 & ~currentMask());
  if (auto filled = fill(temp.fd()); !filled) return filled;
  if (::fsync(temp.fd()) != 0) return writeFailed(errno);
  if (temp.close() != 0) return writeFailed(errno);
  if (existing == ExistingTarget::keep) {
    if (const int error = renameKeepingTarget(temp.path(), target); error != 0) {
      if (error == EEXIST) return alreadyThere();
      return writeFailed(error);
    }
  } else if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    return writeFailed(errno);
  }
  temp.keep();
  return {};
}

}  // namespace

NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                 ExistingTarget existing) {
  auto written = replaceAtomically(
      target, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); }, existing);
  if (!written && written.error().message == kAlreadyThere) return written;
  if (!written) return fail(ErrorCode::ioError, "Failed to write image file: " + written.error().message);
  return {};
}

NativeStatus copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return writeFailed(errno);
  auto copied = replaceAtomically(
      target,
      [&](int out) -> NativeStatus {
        std::vector<std::uint8_t> buffer(1 << 20);
        while (true) {
          ssize_t n = ::read(in, buffer.data(), buffer.size());
          if (n < 0) {
            if (errno == EINTR) continue;
            return writeFailed(errno);
          }
          if (n == 0) return {};
          if (auto written = writeAll(out, buffer.data(), static_cast<std::size_t>(n)); !written) return written;
        }
      },
      ExistingTarget::replace);
  ::close(in);
  return copied;
}

}  // namespace kovane::native::image
