#pragma once

// R'G'B' to Y'CbCr for the two matrices the renderer meets, in limited or full range.

#include "render/Images.h"

namespace kovane::native::render {

// Y = yOffset + (yr r + yg g + yb b) yScale; U = 128 + (ur r + ug g + ub b) cScale (V alike),
// with r, g, b in 0...1 and the results in 0...255.
struct YuvCoefficients {
  float yr, yg, yb;
  float ur, ug, ub;
  float vr, vg, vb;
  float yOffset, yScale, cScale;
};

YuvCoefficients yuvCoefficients(YuvMatrix matrix, bool fullRange);

struct YuvSample {
  std::uint8_t y, u, v;
};
// An opaque colour (components 0...1) in the frame's encoding.
YuvSample toYuv(YuvMatrix matrix, bool fullRange, double r, double g, double b);

}  // namespace kovane::native::render
