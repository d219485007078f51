#include "render/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kovane::native::render {

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

NativeResult<FileDescriptor> openRegularFileForReading(const std::filesystem::path& path) {
  // Not blocking: opening a FIFO nobody writes to (or a link to one) would wait for a writer for ever.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(NativeError::platform(std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(NativeError::platform(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(NativeError::platform("not a regular file"));
  // Reads of a regular file never block; clearing the flag keeps later readers ordinary.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

NativeStatus forEachTrackLine(const std::filesystem::path& path, const std::function<void(std::string_view)>& line) {
  auto fd = openRegularFileForReading(path);
  if (!fd) return std::unexpected(fd.error());
  std::vector<char> buffer(64 * 1024);
  std::string pending;
  bool skipping = false;  // inside a line that has grown past the limit
  auto deliver = [&] {
    if (!skipping && !pending.empty()) line(pending);
    pending.clear();
    skipping = false;
  };
  for (;;) {
    const ssize_t n = ::read(fd->get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(NativeError::platform(std::strerror(errno)));
    }
    if (n == 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const auto newline = chunk.find('\n');
      const auto part = chunk.substr(0, newline);
      if (!skipping) {
        if (pending.size() + part.size() > kMaxTrackLineBytes) {
          skipping = true;
          pending.clear();
        } else {
          pending.append(part);
        }
      }
      if (newline == std::string_view::npos) break;
      deliver();
      chunk.remove_prefix(newline + 1);
    }
  }
  deliver();
  return {};
}

}  // namespace kovane::native::render
