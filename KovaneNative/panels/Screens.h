#pragma once

// The displays as the panels place windows on them: global points with a top-left origin, each
// display's work area, and its pixels per point.

#include <cstdint>
#include <optional>
#include <vector>

#include "panels/Geometry.h"

namespace kovane::native::panels {

struct Screen {
  std::uint32_t displayId = 0;
  Rect frame;
  Rect visibleFrame;  // the work area; the whole frame without a window manager
  double scale = 1;   // pixels per point

  friend bool operator==(const Screen&, const Screen&) = default;
};

// The first display whose frame holds the point.
std::optional<Screen> screenContaining(const std::vector<Screen>& screens, Point point);
std::optional<Screen> screenWithId(const std::vector<Screen>& screens, std::uint32_t displayId);
// The primary display, which the list holds first.
std::optional<Screen> mainScreen(const std::vector<Screen>& screens);
// The display under the pointer, else the main one.
std::optional<Screen> screenForPointer(const std::vector<Screen>& screens, Point pointer);

}  // namespace kovane::native::panels
