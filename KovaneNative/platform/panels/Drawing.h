#pragma once

// The panels' painting helpers on Cairo and Pango: colours, rounded shapes, text set in the
// desktop's fonts at sizes in points, and the named symbols the panels show.

#include <cairo.h>

#include <string_view>

#include "panels/DockLayout.h"
#include "panels/Geometry.h"

namespace kovane::native::panels::gtk {

struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

inline Colour white(double alpha) {
  return Colour{1, 1, 1, alpha};
}
inline Colour black(double alpha) {
  return Colour{0, 0, 0, alpha};
}
inline constexpr Colour kSystemRed{1.0, 0.231, 0.188, 1};
inline constexpr Colour kSystemYellow{1.0, 0.8, 0.0, 1};
inline constexpr Colour kAccent{0.0, 0.439, 0.671, 1};

void setColour(cairo_t* cr, const Colour& colour);

// A rectangle with corner radii per corner (top-left, top-right, bottom-right, bottom-left).
void roundedRect(cairo_t* cr, const Rect& r, double topLeft, double topRight, double bottomRight, double bottomLeft);
void roundedRect(cairo_t* cr, const Rect& r, double radius);

Size measureText(std::string_view text, const TextStyle& style);
// Draws with the text's top-left corner at the point.
void drawText(cairo_t* cr, std::string_view text, const TextStyle& style, Point topLeft, const Colour& colour);
// Centred in the box.
void drawTextCentred(cairo_t* cr, std::string_view text, const TextStyle& style, const Rect& box, const Colour& colour);

// A named symbol ("mic.fill", "chevron.left", ...) filling a square of `size` points centred on
// the point; unknown names draw nothing.
void drawSymbol(cairo_t* cr, std::string_view name, Point centre, double size, const Colour& colour);

}  // namespace kovane::native::panels::gtk
