/*
 * Computes the dock's frame against a visible area, from a saved fraction, a drag or a change of
 * size. Each route proposes a top-left corner and, except for the default placement, passes it to
 * dockTo, which fixes the position across the edge and clamps the one along it. dockFraction turns
 * a frame back into the fraction that savedDockFrame takes.
 */
#include "panels/DockPlacement.h"

#include <algorithm>

namespace kovane::native::panels {

Size dockWindowSize(PanelEdge edge, double length, double thickness) {
  return isVertical(edge) ? Size{thickness, length} : Size{length, thickness};
}

double clampAlongEdge(double position, PanelEdge edge, double extent, const Rect& visible) {
  const bool vertical = isVertical(edge);
  const double lo = (vertical ? minY(visible) : minX(visible)) + kDockMargin;
  const double hi = (vertical ? maxY(visible) : maxX(visible)) - extent - kDockMargin;
  // When the dock is longer than the room, hi falls below lo and the start margin wins. With a
  // visible height of 1000 from 0 and an extent of 300, positions stay within 8 and 692.
  return std::min(std::max(position, lo), std::max(lo, hi));
}

Rect dockTo(PanelEdge edge, Point origin, Size size, const Rect& visible) {
  switch (edge) {
    case PanelEdge::right:
      return Rect{maxX(visible) - size.width, clampAlongEdge(origin.y, edge, size.height, visible), size.width,
                  size.height};
    case PanelEdge::left:
      return Rect{minX(visible), clampAlongEdge(origin.y, edge, size.height, visible), size.width, size.height};
    case PanelEdge::top:
      return Rect{clampAlongEdge(origin.x, edge, size.width, visible), minY(visible), size.width, size.height};
    case PanelEdge::bottom:
      return Rect{clampAlongEdge(origin.x, edge, size.width, visible), maxY(visible) - size.height, size.width,
                  size.height};
  }
  return Rect{origin.x, origin.y, size.width, size.height};
}

Rect savedDockFrame(PanelEdge edge, std::optional<double> fraction, double length, double thickness,
                    const Rect& visible) {
  if (!fraction) {
    const double y = clampAlongEdge(midY(visible) - length / 2, PanelEdge::right, length, visible);
    return Rect{maxX(visible) - thickness, y, thickness, length};
  }
  const double f = *fraction <= 0 ? 0 : (*fraction > 1 ? 1 : *fraction);
  if (isVertical(edge)) {
    // With a height of 1000 and a length of 284, 700 points are free, so 0.5 gives y = 8 + 350 =
    // 358. A negative free length is caught by the clamp in dockTo.
    const double y = minY(visible) + kDockMargin + f * (visible.height - length - 2 * kDockMargin);
    return dockTo(edge, Point{0, y}, Size{thickness, length}, visible);
  }
  const double x = minX(visible) + kDockMargin + f * (visible.width - length - 2 * kDockMargin);
  return dockTo(edge, Point{x, 0}, Size{length, thickness}, visible);
}

double dockFraction(PanelEdge edge, const Rect& frame, const Rect& visible) {
  double span = 0;
  double offset = 0;
  if (isVertical(edge)) {
    span = visible.height - frame.height - 2 * kDockMargin;
    offset = minY(frame) - minY(visible) - kDockMargin;
  } else {
    span = visible.width - frame.width - 2 * kDockMargin;
    offset = minX(frame) - minX(visible) - kDockMargin;
  }
  // Without free room the division would be by zero or flip its sign.
  if (span <= 0) return 0.5;
  const double f = offset / span;
  return f <= 0 ? 0 : (f > 1 ? 1 : f);
}

PanelEdge nearestEdge(Point p, const Rect& v) {
  const std::pair<double, PanelEdge> sides[] = {{p.x - minX(v), PanelEdge::left},
                                                {maxX(v) - p.x, PanelEdge::right},
                                                {maxY(v) - p.y, PanelEdge::bottom},
                                                {p.y - minY(v), PanelEdge::top}};
  auto best = sides[0];
  for (const auto& side : sides) {
    // The strict comparison keeps the earlier entry on a tie, so the order of the array is the
    // order of preference.
    if (side.first < best.first) best = side;
  }
  return best.second;
}

Rect refitDock(PanelEdge edge, const Rect& current, Size size, const Rect& visible) {
  // Only the coordinate along the edge counts; dockTo replaces the other. A dock at y 100 and 200
  // high, refitted to 60, moves to y = 200 - 30 = 170.
  const Point origin = isVertical(edge) ? Point{minX(current), midY(current) - size.height / 2}
                                        : Point{midX(current) - size.width / 2, minY(current)};
  return dockTo(edge, origin, size, visible);
}

double dockScale(PanelEdge edge, double length, const Rect& visible) {
  const double span = (isVertical(edge) ? visible.height : visible.width) - 2 * kDockMargin;
  // Returning early for a zero length also keeps it out of the division. A length of 1200 in a
  // span of 984 gives 0.82.
  if (length <= 0 || length <= span) return 1;
  return std::max(0.3, span / length);
}

DockDrag dragDock(Point pointer, double grab, double length, double thickness, const Rect& visible) {
  const double g = std::min(std::max(grab, 0.0), length);
  // The edge must come first, since turning to another side swaps the window's width and height.
  const PanelEdge edge = nearestEdge(pointer, visible);
  const Size size = dockWindowSize(edge, length, thickness);
  const Point origin = isVertical(edge) ? Point{0, pointer.y - g} : Point{pointer.x - g, 0};
  return DockDrag{edge, dockTo(edge, origin, size, visible)};
}

}  // namespace kovane::native::panels
