/*
 * Derives the conversion from the red and blue luma weights alone and applies it to single
 * colours, rounded to bytes.
 */
#include "render/YuvColor.h"

#include <algorithm>
#include <cmath>

namespace kovane::native::render {

YuvCoefficients yuvCoefficients(YuvMatrix matrix, bool fullRange) {
  const float kr = matrix == YuvMatrix::bt709 ? 0.2126f : 0.299f;
  const float kb = matrix == YuvMatrix::bt709 ? 0.0722f : 0.114f;
  // The three weights add up to 1, so white reaches the top of the Y range and greys get no
  // chroma.
  const float kg = 1.0f - kr - kb;
  YuvCoefficients c{};
  c.yr = kr;
  c.yg = kg;
  c.yb = kb;
  c.ur = -kr / (2 * (1 - kb));
  c.ug = -kg / (2 * (1 - kb));
  c.ub = 0.5f;
  c.vr = 0.5f;
  c.vg = -kg / (2 * (1 - kr));
  c.vb = -kb / (2 * (1 - kr));
  c.yOffset = fullRange ? 0.0f : 16.0f;
  c.yScale = fullRange ? 255.0f : 219.0f;
  c.cScale = fullRange ? 255.0f : 224.0f;
  return c;
}

YuvSample toYuv(YuvMatrix matrix, bool fullRange, double r, double g, double b) {
  const YuvCoefficients c = yuvCoefficients(matrix, fullRange);
  // Full-range pure red gives V = 128 + 0.5 * 255 = 255.5, which rounds to 256 and needs the clamp
  // to stay 255.
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return {byte(c.yOffset + (c.yr * r + c.yg * g + c.yb * b) * c.yScale),
          byte(128.0 + (c.ur * r + c.ug * g + c.ub * b) * c.cScale),
          byte(128.0 + (c.vr * r + c.vg * g + c.vb * b) * c.cScale)};
}

}  // namespace kovane::native::render
