#pragma once

// The rectangle arithmetic of the area selection, in one display's view points (top-left origin):
// drawing, resizing and moving the selection, keeping an aspect ratio, the handles, the size in
// pixels and the confirmed whole-number rectangle.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "bridge/Models.h"
#include "panels/Geometry.h"

namespace kovane::native::panels {

// Width over height; none for "free".
std::optional<double> aspectRatio(AspectRatioOption option);

// In hit-test priority order.
enum class SelectionHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

// A rectangle drawn from the anchor towards the pointer, both held inside the bounds; with a ratio
// (above 0) the smallest rectangle of that ratio covering the drag, cut down to the room left.
Rect rectFromDrag(Point anchor, Point pointer, std::optional<double> ratio, const Rect& bounds);

// A corner handle dragged: a drag from the opposite corner of the selection to the pointer.
Rect resizeFromCorner(const Rect& selection, SelectionHandle corner, Point pointer, std::optional<double> ratio,
                      const Rect& bounds);

// An edge handle (top, right, bottom, left) dragged: the opposite edge stays.
Rect resizeFromEdge(const Rect& selection, SelectionHandle edge, Point pointer, std::optional<double> ratio,
                    const Rect& bounds);

bool isCorner(SelectionHandle handle);

// The selection as it was at the press, moved with the pointer and kept inside the bounds.
Rect moveSelection(const Rect& atPress, Point pressPoint, Point pointer, const Rect& bounds);

// The largest rectangle of the ratio centred in the given one, pushed inside the bounds.
Rect fitAspect(std::optional<double> ratio, const Rect& rect, const Rect& bounds);

std::array<std::pair<SelectionHandle, Point>, 8> handlePoints(const Rect& rect);

// The first handle whose point lies within the tolerance on both axes.
std::optional<SelectionHandle> hitTestHandle(Point point, const Rect& rect, double tolerance);

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

PixelSize pixelSize(const Rect& rect, double scale);

// The confirmed rectangle: whole numbers, inside the bounds.
Rect resultRect(const Rect& rect, const Rect& bounds);

// A size typed in pixels: "+12", "-5" and "40" read as numbers; an empty text, any other
// character or an overflow is none.
std::optional<std::int64_t> parseTypedSize(std::string_view text);

// The selection after a typed size: its left and bottom edges stay, the ratio applies, and it is
// kept on the display. A size below 1 pixel counts as 1; a missing one keeps the current size.
Rect applyTypedSize(const Rect& selection, std::optional<std::int64_t> width, std::optional<std::int64_t> height,
                    double scale, std::optional<double> ratio, const Rect& bounds);

}  // namespace kovane::native::panels
