#pragma once

// The strips of the desktop that windows keep for themselves (_NET_WM_STRUT_PARTIAL, else
// _NET_WM_STRUT, of the window manager's client list), read for the capture dock: it places itself
// in the work area the other windows leave, not in the one its own strip has already narrowed.

#include <cstdint>
#include <optional>
#include <vector>

#include "panels/DockStrut.h"

namespace kovane::native::panels::gtk {

struct DesktopStrips {
  Size root;  // the X screen, in pixels
  std::vector<ReservedStrip> strips;
};

// The strips of every managed window but `own`; none without a display.
std::optional<DesktopStrips> stripsOfOtherWindows(std::uint32_t own);

}  // namespace kovane::native::panels::gtk
