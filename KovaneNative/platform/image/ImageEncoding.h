#pragma once

// JPEG and PNG files in memory from 8-bit BGRA pixels (libjpeg-turbo and libpng).

#include <cstdint>
#include <vector>

#include "NativeError.h"

namespace kovane::native::image {

struct BgraPixels {
  const std::uint8_t* data = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;  // bytes a row
};

// Quality 1 to 100; the alpha byte is ignored.
NativeResult<std::vector<std::uint8_t>> encodeJpeg(const BgraPixels& pixels, int quality);
// With alpha; the pixels are straight (not premultiplied).
NativeResult<std::vector<std::uint8_t>> encodePng(const BgraPixels& pixels);

}  // namespace kovane::native::image
