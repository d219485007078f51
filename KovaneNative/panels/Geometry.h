#pragma once

// Points, sizes and rectangle arithmetic of the panels. Every rectangle here has a top-left origin
// with y growing downward; its space (a display's view, or the global screen in points) is that
// of whoever holds it.

#include <algorithm>
#include <cmath>

#include "bridge/SharedModels.h"

namespace kovane::native::panels {

struct Point {
  double x = 0;
  double y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

inline double minX(const Rect& r) {
  return r.x;
}
inline double minY(const Rect& r) {
  return r.y;
}
inline double maxX(const Rect& r) {
  return r.x + r.width;
}
inline double maxY(const Rect& r) {
  return r.y + r.height;
}
inline double midX(const Rect& r) {
  return r.x + r.width / 2;
}
inline double midY(const Rect& r) {
  return r.y + r.height / 2;
}

// Half-open on the far sides, so two displays side by side never both contain a point.
inline bool contains(const Rect& r, Point p) {
  return r.width > 0 && r.height > 0 && p.x >= minX(r) && p.x < maxX(r) && p.y >= minY(r) && p.y < maxY(r);
}

// None (width and height 0 at the origin) when the two do not overlap.
inline Rect intersection(const Rect& a, const Rect& b) {
  const double x0 = std::max(minX(a), minX(b));
  const double y0 = std::max(minY(a), minY(b));
  const double x1 = std::min(maxX(a), maxX(b));
  const double y1 = std::min(maxY(a), maxY(b));
  if (x1 <= x0 || y1 <= y0) return Rect{};
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

inline Rect insetBy(const Rect& r, double dx, double dy) {
  return Rect{r.x + dx, r.y + dy, r.width - 2 * dx, r.height - 2 * dy};
}

// The nearest whole number, halves away from zero (2.5 gives 3, -2.5 gives -3).
inline double nearest(double value) {
  return std::round(value);
}

}  // namespace kovane::native::panels
