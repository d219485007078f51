/*
 * Holds a rectangle as a corner and a size, with helpers for hit tests, area and overlap.
 */
#pragma once

// Pixel rectangles in root-window coordinates, the one space the X11 adapters speak.

#include <algorithm>
#include <cstdint>

namespace kovane::native::x11 {

struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  bool contains(std::int32_t px, std::int32_t py) const {
    // Right and bottom edges are exclusive: x 0 with width 10 covers 0 to 9.
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  // Widened before multiplying, so large sides do not overflow 32 bits.
  std::int64_t area() const { return empty() ? 0 : std::int64_t{width} * height; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline PixelRect intersection(const PixelRect& a, const PixelRect& b) {
  const std::int32_t left = std::max(a.x, b.x);
  const std::int32_t top = std::max(a.y, b.y);
  const std::int32_t right = std::min(a.x + a.width, b.x + b.width);
  const std::int32_t bottom = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that merely touch, such as 0 to 10 and 10 to 20, give the default empty one.
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace kovane::native::x11
