/*
 * Repeats write until all bytes are out, because one call may take only part of them.
 */
#include "shell/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace kovane::shell {

bool write_fully(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Taking nothing sets no errno, so EIO gives callers a reason.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace kovane::shell
