#pragma once

// The displays and the pointer as the panels see them: RandR 1.5 monitors (one with no output
// counts), their work areas, in points of GDK's scale. Main thread only (the scale is GDK's).

#include <vector>

#include "panels/Screens.h"

namespace kovane::native::panels::gtk {

// The primary display first, then the others in the server's order; empty without a display.
std::vector<Screen> screens();

// GDK's pixels per point, one for the whole screen.
double scale();

// The pointer in global points.
Point pointer();

}  // namespace kovane::native::panels::gtk
