#pragma once

// The frozen screens as the overlays use them: each display's still picture, and the confirmed
// area that the next area screenshot is cut from.

#include <cstdint>
#include <map>

#include "capture/ScreenCaptureService.h"
#include "platform/panels/Pictures.h"

namespace kovane::native::panels::gtk {

// The display's picture; none when the capture engine kept none.
Still stillOf(const FrozenScreen& screen);

// A single grab's rows as the stitcher reads them.
BgraView viewOfCaptured(const CapturedImage& image);

// The pending confirmation of an area chosen over the frozen screen; any thread.
void confirmFrozenArea(std::uint32_t displayId, const Rect& rect, const FrozenScreen& screen);
void clearFrozenArea();

}  // namespace kovane::native::panels::gtk
