#include "config/default_icon.h"

#include <array>

namespace kovane::config {
namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;  // per axis, for smooth edges

// A dark rounded square holding a red recording dot; coverage is counted on a 4 x 4 grid per pixel.
constexpr std::array<std::uint8_t, kSize * kSize * 4> make_icon() {
  std::array<std::uint8_t, kSize * kSize * 4> pixels{};
  constexpr int scale = kSize * kSamples;  // sample coordinates run 0..scale-1, centres at odd halves
  constexpr int corner = 7 * kSamples * 2;
  constexpr int dot = 8 * kSamples * 2;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      int square = 0;
      int red = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Doubled coordinates of the sample centre, so that every value stays an integer.
          int px = 2 * (x * kSamples + sx) + 1;
          int py = 2 * (y * kSamples + sy) + 1;
          int cx = px < corner ? corner - px : (px > 2 * scale - corner ? px - (2 * scale - corner) : 0);
          int cy = py < corner ? corner - py : (py > 2 * scale - corner ? py - (2 * scale - corner) : 0);
          if (cx * cx + cy * cy <= corner * corner) ++square;
          int dx = px - scale;
          int dy = py - scale;
          if (dx * dx + dy * dy <= dot * dot) ++red;
        }
      }
      constexpr int total = kSamples * kSamples;
      // The dot lies inside the square, so its colour is mixed over the square's.
      int r = (0x26 * (square - red) + 0xF0 * red) / (square ? square : 1);
      int g = (0x28 * (square - red) + 0x3A * red) / (square ? square : 1);
      int b = (0x30 * (square - red) + 0x3A * red) / (square ? square : 1);
      auto* p = &pixels[static_cast<std::size_t>((y * kSize + x) * 4)];
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(b);
      p[3] = static_cast<std::uint8_t>(255 * square / total);
    }
  }
  return pixels;
}

constexpr auto kIcon = make_icon();

}  // namespace

std::span<const std::uint8_t> default_icon_rgba() {
  return kIcon;
}

}  // namespace kovane::config
