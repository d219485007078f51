/*
 * Describes screen space reserved along the edges of the root area, and finds what such strips
 * leave of a monitor. In a strip, entries 0 to 3 are depths from the root's left, right, top and
 * bottom, and each side has a first and last pixel from entry 4 on. dockStrip writes this form and
 * areaBesideStrips reads it, so their indexes must agree.
 */
#include "panels/DockStrut.h"

#include <algorithm>
#include <cmath>

namespace kovane::native::panels {
namespace {

// Negative values are raised to 0 before the cast, because converting a negative double to an
// unsigned type is undefined.
std::uint32_t pixels(double value) {
  return static_cast<std::uint32_t>(std::max(0.0, std::round(value)));
}

// The last pixel of a span that starts at `start` and is `length` long, or `start` when it is empty.
std::uint32_t lastPixel(double start, double length) {
  // The end is inclusive: a start of 100 and a length of 50 give 149, and a length of 0 gives 100.
  return pixels(start + std::max(1.0, std::round(length)) - 1);
}

// Whether [first, last] (pixels) meets [from, to) (a display's span).
bool meets(std::uint32_t first, std::uint32_t last, double from, double to) {
  return static_cast<double>(first) < to && static_cast<double>(last) >= from;
}

}  // namespace

// Four plain depths carry no spans, so each side gets the full range and meets any monitor along
// it.
ReservedStrip ReservedStrip::fromPlain(const std::array<std::uint32_t, 4>& sides) {
  ReservedStrip strip;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    strip.partial[i] = sides[i];
    strip.partial[4 + 2 * i] = 0;
    strip.partial[5 + 2 * i] = UINT32_MAX;
  }
  return strip;
}

std::optional<ReservedStrip> dockStrip(PanelEdge edge, const Rect& frame, const Rect& monitor, Size root) {
  ReservedStrip strip;
  auto& p = strip.partial;
  switch (edge) {
    case PanelEdge::left:
      // Depths count from the root's edge, not the monitor's. On a side with another monitor
      // beyond it, the strip would cover that monitor too, so none is made.
      if (minX(monitor) > 0) return std::nullopt;
      p[0] = pixels(maxX(frame));
      p[4] = pixels(frame.y);
      p[5] = lastPixel(frame.y, frame.height);
      break;
    case PanelEdge::right:
      if (maxX(monitor) < root.width) return std::nullopt;
      p[1] = pixels(root.width - frame.x);
      p[6] = pixels(frame.y);
      p[7] = lastPixel(frame.y, frame.height);
      break;
    case PanelEdge::top:
      if (minY(monitor) > 0) return std::nullopt;
      p[2] = pixels(maxY(frame));
      p[8] = pixels(frame.x);
      p[9] = lastPixel(frame.x, frame.width);
      break;
    case PanelEdge::bottom:
      if (maxY(monitor) < root.height) return std::nullopt;
      p[3] = pixels(root.height - frame.y);
      p[10] = pixels(frame.x);
      p[11] = lastPixel(frame.x, frame.width);
      break;
  }
  return strip;
}

Rect areaBesideStrips(const Rect& monitor, Size root, const std::vector<ReservedStrip>& strips) {
  double left = minX(monitor);
  double right = maxX(monitor);
  double top = minY(monitor);
  double bottom = maxY(monitor);
  for (const auto& strip : strips) {
    const auto& p = strip.partial;
    // A strip counts only if its span meets this monitor, and max and min keep the deepest one.
    // With a root width of 1920, a right depth of 60 moves the right side to 1860.
    if (p[0] > 0 && meets(p[4], p[5], minY(monitor), maxY(monitor))) left = std::max(left, static_cast<double>(p[0]));
    if (p[1] > 0 && meets(p[6], p[7], minY(monitor), maxY(monitor))) right = std::min(right, root.width - p[1]);
    if (p[2] > 0 && meets(p[8], p[9], minX(monitor), maxX(monitor))) top = std::max(top, static_cast<double>(p[2]));
    if (p[3] > 0 && meets(p[10], p[11], minX(monitor), maxX(monitor))) bottom = std::min(bottom, root.height - p[3]);
  }
  // Strips that leave no room are ignored together, so the caller gets the whole monitor rather
  // than an empty area.
  if (right <= left || bottom <= top) return monitor;
  return Rect{left, top, right - left, bottom - top};
}

}  // namespace kovane::native::panels
