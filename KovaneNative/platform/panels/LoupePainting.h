#pragma once

// Paints the pixel loupe beside the pointer: the 15 x 15 neighbourhood magnified into 8-point
// cells with a grid, the centre cell marked, and label pills below (the first with a swatch).

#include <cairo.h>

#include <string>
#include <vector>

#include "panels/PixelLoupe.h"

namespace kovane::native::panels::gtk {

void paintLoupe(cairo_t* cr, const LoupeSample& sample, const std::vector<std::string>& extraLabels, Point pointer,
                const Rect& bounds);

}  // namespace kovane::native::panels::gtk
