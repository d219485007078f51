#pragma once

// The cursor shape monitor on X11: polls XFixes 20 times a second for the current cursor's name
// in the cursor theme and its image height, on a thread of its own.

#include <memory>

#include "capture/Sources.h"

namespace kovane::native::x11 {

std::unique_ptr<capture::CursorShapeMonitor> makeCursorShapeMonitor();

}  // namespace kovane::native::x11
