#pragma once

namespace kovane::native::x11 {

// Whether the X display named by $DISPLAY accepts a connection.
bool displayReachable();

}  // namespace kovane::native::x11
