/*
 * Closes the descriptor a UniqueFd holds, leaving it empty or holding another.
 */
#include "filesystem/unique_fd.h"

#include <unistd.h>

namespace kovane::filesystem {

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  // Emptied before the result is known, so a failed close is not repeated.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace kovane::filesystem
