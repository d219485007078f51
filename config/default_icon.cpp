#include "config/default_icon.h"

#include <cstddef>

namespace kovane::config {
namespace {

constexpr int kSamples = 4;  // per axis, for smooth edges

}  // namespace

// A dark rounded square holding a red recording dot; coverage is counted on a 4 x 4 grid per pixel.
// The corner radius is 7/32 and the dot's radius 8/32 of the side.
std::vector<std::uint8_t> render_app_icon(int size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  const double side = size;
  const double corner = side * 7 / 32;
  const double dot = side * 8 / 32;
  const double middle = side / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int square = 0;
      int red = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (2 * sx + 1) / (2.0 * kSamples);
          const double py = y + (2 * sy + 1) / (2.0 * kSamples);
          const double cx = px < corner ? corner - px : (px > side - corner ? px - (side - corner) : 0);
          const double cy = py < corner ? corner - py : (py > side - corner ? py - (side - corner) : 0);
          if (cx * cx + cy * cy <= corner * corner) ++square;
          const double dx = px - middle;
          const double dy = py - middle;
          if (dx * dx + dy * dy <= dot * dot) ++red;
        }
      }
      constexpr int total = kSamples * kSamples;
      // The dot lies inside the square, so its colour is mixed over the square's.
      const int r = (0x26 * (square - red) + 0xF0 * red) / (square ? square : 1);
      const int g = (0x28 * (square - red) + 0x3A * red) / (square ? square : 1);
      const int b = (0x30 * (square - red) + 0x3A * red) / (square ? square : 1);
      auto* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(b);
      p[3] = static_cast<std::uint8_t>(255 * square / total);
    }
  }
  return pixels;
}

std::span<const std::uint8_t> default_icon_rgba() {
  static const std::vector<std::uint8_t> icon = render_app_icon(32);
  return icon;
}

}  // namespace kovane::config
