#pragma once

// The pointer for the cursor track on X11, over a connection of the probe's own: where it is and
// which buttons are down (QueryPointer), and the cursor's shape (XFixes). No thread of its own.

#include <memory>

#include "capture/Sources.h"

namespace kovane::native::x11 {

// None when the display cannot be reached.
std::unique_ptr<capture::PointerProbe> makePointerProbe();

}  // namespace kovane::native::x11
