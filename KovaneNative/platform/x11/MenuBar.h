#pragma once

// The desktop's menu bar, as a recording that hides it sees it: a panel window (a dock) at most 60
// points tall lying along the top edge of a display. Other panels (a side or bottom panel, a
// dock) are not the menu bar and stay in the picture.

#include <cstdint>
#include <set>
#include <vector>

#include "platform/x11/Geometry.h"
#include "platform/x11/Windows.h"

namespace kovane::native::x11 {

// The top-level windows of the menu bar among `windows`, given the displays' bounds and the points
// a pixel makes; windows of the process `ownPid` are never among them.
std::set<std::uint32_t> menuBarWindows(const std::vector<ScreenWindow>& windows, const std::vector<PixelRect>& displays,
                                       double scale, std::int32_t ownPid);

}  // namespace kovane::native::x11
