#pragma once

// Which windows are the program's own. They never appear in a capture, with one exception: the
// desktop cover windows (the ones that hide the desktop icons during a recording) must appear in
// it, so the cover registers them here whenever it shows or removes them.

#include <cstdint>
#include <set>

namespace kovane::native::x11 {

struct ScreenWindow;

// Replaces the set of desktop cover windows (X window ids). Any thread.
void setDesktopCoverWindows(std::set<std::uint32_t> windows);
std::set<std::uint32_t> desktopCoverWindows();

// A window of this process (by _NET_WM_PID) that is not a desktop cover window.
bool isOwnWindow(const ScreenWindow& window, const std::set<std::uint32_t>& coverWindows);

}  // namespace kovane::native::x11
