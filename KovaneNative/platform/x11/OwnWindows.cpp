/*
 * Keeps one process-wide set of cover window ids behind a mutex and hands out copies of it. The
 * ownership test takes such a copy instead of the lock, so many windows can be judged against one
 * snapshot.
 */
#include "platform/x11/OwnWindows.h"

#include <unistd.h>

#include <mutex>

#include "platform/x11/Windows.h"

namespace kovane::native::x11 {
namespace {

std::mutex coverLock;
// Hold coverLock for as long as the returned reference is used.
std::set<std::uint32_t>& coverSet() {
  static std::set<std::uint32_t> windows;
  return windows;
}

}  // namespace

void setDesktopCoverWindows(std::set<std::uint32_t> windows) {
  std::lock_guard guard(coverLock);
  coverSet() = std::move(windows);
}

std::set<std::uint32_t> desktopCoverWindows() {
  std::lock_guard guard(coverLock);
  return coverSet();
}

bool isOwnWindow(const ScreenWindow& window, const std::set<std::uint32_t>& coverWindows) {
  if (window.pid != static_cast<std::int32_t>(getpid())) return false;
  return !coverWindows.contains(window.client) && !coverWindows.contains(window.topLevel);
}

}  // namespace kovane::native::x11
