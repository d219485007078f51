#include "platform/image/AtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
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

}  // namespace

NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  TemporaryFile temp((folder / ("." + target.filename().string() + ".XXXXXX")).string());
  if (temp.fd() < 0) return writeFailed(errno);
  // mkostemp makes the file 0600; a picture is as readable as any other file the user saves.
  ::fchmod(temp.fd(), 0666 & ~currentMask());

  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(temp.fd(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return writeFailed(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(temp.fd()) != 0) return writeFailed(errno);
  if (temp.close() != 0) return writeFailed(errno);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) return writeFailed(errno);
  temp.keep();
  return {};
}

}  // namespace kovane::native::image
