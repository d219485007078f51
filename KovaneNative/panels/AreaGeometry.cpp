/*
 * Computes selection rectangles from pointer positions, typed sizes and aspect ratios. Nothing is
 * stored between calls: the caller passes in the selection and the bounds and gets a new rectangle
 * back. Corner resizing reduces to a fresh drag in rectFromDrag, vertical edges reuse the
 * horizontal rule with the axes swapped, and typed sizes go through fitAspect. A missing ratio and
 * one that is not above 0 both mean free proportions.
 */
#include "panels/AreaGeometry.h"

#include <charconv>
#include <cmath>

namespace kovane::native::panels {
namespace {

Point clampInto(Point p, const Rect& bounds) {
  return Point{std::min(std::max(p.x, minX(bounds)), maxX(bounds)),
               std::min(std::max(p.y, minY(bounds)), maxY(bounds))};
}

// A ratio that constrains anything: present and above 0.
std::optional<double> usable(std::optional<double> ratio) {
  // A zero, negative or NaN ratio fails this test, so the callers can divide by the result.
  if (ratio && *ratio > 0) return ratio;
  return std::nullopt;
}

// Swaps the axes; applying it twice gives the original rectangle back.
Rect transposed(const Rect& r) {
  return Rect{r.y, r.x, r.height, r.width};
}

}  // namespace

std::optional<double> aspectRatio(AspectRatioOption option) {
  switch (option) {
    case AspectRatioOption::free: return std::nullopt;
    case AspectRatioOption::ratio16x9: return 16.0 / 9.0;
    case AspectRatioOption::ratio4x3: return 4.0 / 3.0;
    case AspectRatioOption::ratio1x1: return 1.0;
    case AspectRatioOption::ratio9x16: return 9.0 / 16.0;
  }
  return std::nullopt;
}

Rect rectFromDrag(Point anchor, Point pointer, std::optional<double> ratio, const Rect& bounds) {
  const Point a = clampInto(anchor, bounds);
  const Point p = clampInto(pointer, bounds);
  // A pointer level with the anchor counts as right and down, so the room is then measured towards
  // those edges.
  const bool right = a.x <= p.x;
  const bool down = a.y <= p.y;
  const double roomX = right ? maxX(bounds) - a.x : a.x - minX(bounds);
  const double roomY = down ? maxY(bounds) - a.y : a.y - minY(bounds);
  const double dx = std::abs(p.x - a.x);
  const double dy = std::abs(p.y - a.y);

  double width = 0;
  double height = 0;
  if (const auto r = usable(ratio)) {
    double w0 = 0;
    double h0 = 0;
    // Testing dy first avoids a division by zero on a level drag. The side that is too short for
    // the ratio is extended: a drag of 100 by 30 at ratio 2 has 100 / 30 > 2, so it becomes 100 by
    // 50.
    if (dy == 0 || dx / dy > *r) {
      w0 = dx;
      h0 = dx / *r;
    } else {
      w0 = dy * *r;
      h0 = dy;
    }
    // Width is cut first, then height, and each cut recomputes the other side to hold the ratio.
    // If that 100 by 50 has 80 of room across, it becomes 80 by 40; with only 30 of room down, it
    // ends as 60 by 30.
    const double h1 = roomX < w0 ? roomX / *r : h0;
    if (h1 > roomY) {
      height = roomY;
      width = roomY * *r;
    } else {
      height = h1;
      width = roomX < w0 ? roomX : w0;
    }
  } else {
    width = roomX < dx ? roomX : dx;
    height = roomY < dy ? roomY : dy;
  }
  // The anchor stays a corner of the result. Towards the left or top the origin is derived from
  // the final size, not from the pointer, which the ratio may have overruled.
  return Rect{right ? a.x : a.x - width, down ? a.y : a.y - height, width, height};
}

bool isCorner(SelectionHandle handle) {
  return handle == SelectionHandle::topLeft || handle == SelectionHandle::topRight ||
         handle == SelectionHandle::bottomRight || handle == SelectionHandle::bottomLeft;
}

Rect resizeFromCorner(const Rect& selection, SelectionHandle corner, Point pointer, std::optional<double> ratio,
                      const Rect& bounds) {
  // The fixed point is the corner opposite the handle. Dragging past it flips the selection over,
  // since rectFromDrag reads the direction from the two points.
  Point anchor;
  switch (corner) {
    case SelectionHandle::topLeft: anchor = {maxX(selection), maxY(selection)}; break;
    case SelectionHandle::topRight: anchor = {minX(selection), maxY(selection)}; break;
    case SelectionHandle::bottomRight: anchor = {minX(selection), minY(selection)}; break;
    case SelectionHandle::bottomLeft: anchor = {maxX(selection), minY(selection)}; break;
    default: return selection;
  }
  return rectFromDrag(anchor, pointer, ratio, bounds);
}

Rect resizeFromEdge(const Rect& s, SelectionHandle edge, Point pointer, std::optional<double> ratio,
                    const Rect& bounds) {
  if (edge == SelectionHandle::top || edge == SelectionHandle::bottom) {
    // The same rule with the axes exchanged: top is the left edge of the mirrored selection.
    const auto mirroredRatio = usable(ratio) ? std::optional<double>(1 / *ratio) : std::nullopt;
    const auto mirrored =
        resizeFromEdge(transposed(s), edge == SelectionHandle::top ? SelectionHandle::left : SelectionHandle::right,
                       Point{pointer.y, pointer.x}, mirroredRatio, transposed(bounds));
    return transposed(mirrored);
  }
  if (edge != SelectionHandle::left && edge != SelectionHandle::right) return s;
  const auto r = usable(ratio);
  const double px = std::min(std::max(pointer.x, minX(bounds)), maxX(bounds));
  // The edge that stays. A pointer beyond it flips the selection: with the right handle of a
  // selection from x 100 to 200 and the pointer at 60, `ax` is 100 and the result runs from 60 to
  // 100.
  const double ax = edge == SelectionHandle::right ? minX(s) : maxX(s);
  const bool leftward = px < ax;
  const double room = leftward ? ax - minX(bounds) : maxX(bounds) - ax;
  double width = std::min(room, std::abs(px - ax));
  double height = s.height;
  double y = minY(s);
  // Without a ratio the height and top stay as they were. With one, the height follows the width
  // and the selection stays centred on its old middle as far as the bounds allow.
  if (r) {
    height = width / *r;
    // This cap must precede the placing of y, which needs a height that fits. At ratio 1 a width
    // of 300 in bounds 200 high becomes 200 by 200.
    if (bounds.height < height) {
      height = bounds.height;
      width = *r * bounds.height;
    }
    y = std::min(std::max(midY(s) - height / 2, minY(bounds)), maxY(bounds) - height);
  }
  return Rect{leftward ? ax - width : ax, y, width, height};
}

Rect moveSelection(const Rect& atPress, Point pressPoint, Point pointer, const Rect& bounds) {
  // Measured from the press, not from the previous move, so a selection stopped at an edge lines
  // up with the pointer again when it returns.
  double x = atPress.x + (pointer.x - pressPoint.x);
  double y = atPress.y + (pointer.y - pressPoint.y);
  x = std::min(std::max(x, minX(bounds)), maxX(bounds) - atPress.width);
  y = std::min(std::max(y, minY(bounds)), maxY(bounds) - atPress.height);
  return Rect{x, y, atPress.width, atPress.height};
}

Rect fitAspect(std::optional<double> ratio, const Rect& rect, const Rect& bounds) {
  const auto r = usable(ratio);
  // The rectangle comes back untouched here, not even pushed inside the bounds; a caller that
  // needs that must do it, as applyTypedSize does.
  if (!r || rect.width <= 0 || rect.height <= 0) return rect;
  double width = rect.width;
  double height = rect.height;
  // Only one side shrinks. A 200 by 100 rectangle at ratio 1 keeps its height, becomes 100 by 100
  // and moves 50 to the right to stay centred.
  if (*r < rect.width / rect.height) {
    width = rect.height * *r;
  } else {
    height = rect.width / *r;
  }
  double x = std::max(minX(bounds), midX(rect) - width / 2);
  x = std::min(maxX(bounds) - width, x);
  double y = std::max(minY(bounds), midY(rect) - height / 2);
  y = std::min(maxY(bounds) - height, y);
  return Rect{x, y, width, height};
}

std::array<std::pair<SelectionHandle, Point>, 8> handlePoints(const Rect& r) {
  using H = SelectionHandle;
  // The order decides which handle wins in hitTestHandle, so it has to match the priority of
  // SelectionHandle.
  return {{{H::topLeft, {minX(r), minY(r)}},
           {H::top, {midX(r), minY(r)}},
           {H::topRight, {maxX(r), minY(r)}},
           {H::right, {maxX(r), midY(r)}},
           {H::bottomRight, {maxX(r), maxY(r)}},
           {H::bottom, {midX(r), maxY(r)}},
           {H::bottomLeft, {minX(r), maxY(r)}},
           {H::left, {minX(r), midY(r)}}}};
}

std::optional<SelectionHandle> hitTestHandle(Point point, const Rect& rect, double tolerance) {
  // On a small selection the handle areas overlap and the first match wins: in the middle of a 4
  // by 4 rectangle with tolerance 6, that is topLeft.
  for (const auto& [handle, at] : handlePoints(rect)) {
    if (std::abs(point.x - at.x) <= tolerance && std::abs(point.y - at.y) <= tolerance) return handle;
  }
  return std::nullopt;
}

PixelSize pixelSize(const Rect& rect, double scale) {
  return PixelSize{static_cast<std::int64_t>(nearest(rect.width * scale)),
                   static_cast<std::int64_t>(nearest(rect.height * scale))};
}

Rect resultRect(const Rect& rect, const Rect& bounds) {
  // The position is rounded first, and the size is then limited to the room left from that rounded
  // position. The lower limit of 0 keeps a position past the far edge from giving a negative size.
  const double x = std::max(minX(bounds), nearest(minX(rect)));
  const double y = std::max(minY(bounds), nearest(minY(rect)));
  const double width = std::max(0.0, std::min(nearest(rect.width), maxX(bounds) - x));
  const double height = std::max(0.0, std::min(nearest(rect.height), maxY(bounds) - y));
  return Rect{x, y, width, height};
}

std::optional<std::int64_t> parseTypedSize(std::string_view text) {
  // std::from_chars reads a minus sign but no plus, so the plus is removed by hand. "+-5" has to
  // be refused separately, as the rest would read as -5.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that does not fit, so the end is compared too: "12px"
  // reads 12 but stops early and gives none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Rect applyTypedSize(const Rect& selection, std::optional<std::int64_t> width, std::optional<std::int64_t> height,
                    double scale, std::optional<double> ratio, const Rect& bounds) {
  const PixelSize current = pixelSize(selection, scale);
  // Pixels are turned back into points: a typed 0 counts as 1 pixel, which is 0.5 points at scale
  // 2.
  const double w = static_cast<double>(std::max<std::int64_t>(1, width.value_or(current.width))) / scale;
  const double h = static_cast<double>(std::max<std::int64_t>(1, height.value_or(current.height))) / scale;
  // The top is set to the old bottom less the new height, so a taller size grows upwards before
  // the ratio is applied.
  Rect r = fitAspect(ratio, Rect{minX(selection), maxY(selection) - h, w, h}, bounds);
  // These limits expect bounds that start at 0. A selection wider than the display gets x = 0, and
  // the intersection then trims it: 1200 wide on a display of 1000 ends up 1000 wide.
  r.x = std::min(std::max(0.0, bounds.width - r.width), std::max(0.0, r.x));
  r.y = std::min(std::max(0.0, bounds.height - r.height), std::max(0.0, r.y));
  return intersection(r, bounds);
}

}  // namespace kovane::native::panels
