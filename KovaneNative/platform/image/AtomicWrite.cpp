#include "platform/image/AtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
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

// Creates the temporary file, lets `fill` write it, then flushes, closes and renames it.
template <class Fill>
NativeStatus replaceAtomically(const std::filesystem::path& target, Fill fill) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  TemporaryFile temp((folder / ("." + target.filename().string() + ".XXXXXX")).string());
  if (temp.fd() < 0) return writeFailed(errno);
  // mkostemp makes the file 0600; the copy is as readable as any other file the user saves.
  ::fchmod(temp.fd(), 0666 & ~currentMask());
  if (auto filled = fill(temp.fd()); !filled) return filled;
  if (::fsync(temp.fd()) != 0) return writeFailed(errno);
  if (temp.close() != 0) return writeFailed(errno);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) return writeFailed(errno);
  temp.keep();
  return {};
}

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

}  // namespace

NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  auto written = replaceAtomically(target, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
  if (!written) return fail(ErrorCode::ioError, "Failed to write image file: " + written.error().message);
  return {};
}

NativeStatus copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return writeFailed(errno);
  auto copied = replaceAtomically(target, [&](int out) -> NativeStatus {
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
  });
  ::close(in);
  return copied;
}

}  // namespace kovane::native::image
