#pragma once

// The recording's video source on X11: a thread that, once per frame time, reads the pending
// events (Damage, structure changes, RandR, the cursor) and grabs a new picture when the screen or
// the drawn pointer changed. It stops on its own when the recorded window is destroyed, the
// recorded display goes away or the X server connection breaks.

#include <cstdint>
#include <memory>

#include "capture/Sources.h"
#include "platform/x11/Geometry.h"

namespace kovane::native::x11 {

struct ScreenSourceSettings {
  enum class Kind { area, window };
  Kind kind = Kind::area;
  PixelRect area;               // area (a whole display or part of one), root pixels
  std::uint32_t window = 0;     // window: the application window
  std::uint32_t displayId = 0;  // area: the display it lies on
  bool wholeDisplay = false;    // area: the whole display, following its size when that changes
  bool hideMenuBar = false;
  double scale = 1;  // pixels a point makes
  bool showCursor = true;
  int fps = 30;
};

std::unique_ptr<capture::VideoSource> makeScreenSource(const ScreenSourceSettings& settings);

}  // namespace kovane::native::x11
