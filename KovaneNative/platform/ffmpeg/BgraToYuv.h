#pragma once

// A picture of 8-bit BGRA (or BGR with an unused fourth byte) to 8-bit 4:2:0 Y'CbCr at the same
// size, BT.709 coefficients, limited range, each chroma sample from the 2x2 pixels it stands for.
// The live recorder's pictures need no scaling, and this takes a fifth of the time of libswscale's
// general path for them (which serves every other case).

#include <cstdint>

namespace kovane::native::ffmpeg {

struct YuvPlanes {
  std::uint8_t* y = nullptr;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  int yStride = 0;
  int uvStride = 0;
};

// `width` and `height` even; the planes hold width x height luma samples and half that each way
// of chroma.
void bgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, const YuvPlanes& out);

}  // namespace kovane::native::ffmpeg
