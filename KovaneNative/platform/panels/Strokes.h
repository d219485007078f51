#pragma once

// The drawn strokes, kept where the recording's effects read them: points in root-window pixels,
// widths in points, colours as straight sRGB. Any thread; each call holds the store's lock only
// for itself.

#include <cstdint>
#include <vector>

#include "panels/DrawingRules.h"
#include "panels/Geometry.h"

namespace kovane::native::panels::gtk {

struct DrawnStroke {
  std::vector<Point> points;  // root pixels
  PaletteColour colour;
  double width = 0;
};

void beginStroke(Point at, const PaletteColour& colour, double width);
void addStrokePoint(Point at);
void undoStroke();
void clearStrokes();
std::vector<DrawnStroke> strokes();

}  // namespace kovane::native::panels::gtk
