#pragma once

// The pointer for the cursor track on X11, over a connection of the probe's own: where it is
// (QueryPointer), the cursor's shape (XFixes), and each press and release of a mouse button from
// XInput 2 raw button events, stamped with the server's time of the event. No thread of its own:
// each call reads what has arrived.

#include <memory>

#include "capture/Sources.h"

namespace kovane::native::x11 {

// None when the display cannot be reached.
std::unique_ptr<capture::PointerProbe> makePointerProbe();

}  // namespace kovane::native::x11
