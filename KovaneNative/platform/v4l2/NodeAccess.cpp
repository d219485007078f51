/*
 * Opens the video nodes in turn to learn whether this user may, stopping at the first success and
 * otherwise judging by the error codes.
 */
#include "platform/v4l2/NodeAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kovane::native::v4l2 {

VideoNodeAccess videoNodeAccess(const std::filesystem::path& devices) {
  bool any = false;
  bool allRefused = true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(devices, ec)) {
    if (!entry.path().filename().string().starts_with("video")) continue;
    any = true;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return VideoNodeAccess::openable;
    }
    // One failure of another kind is enough: EACCES on video0 and ENODEV on video1 give other.
    if (errno != EACCES && errno != EPERM) allRefused = false;
  }
  if (!any) return VideoNodeAccess::noNodes;
  return allRefused ? VideoNodeAccess::refused : VideoNodeAccess::other;
}

}  // namespace kovane::native::v4l2
