#pragma once

// Small real pictures for host tests, encoded by the native layer's image codec.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/ImageCodec.h"

namespace kovane::testing {

// The bytes of a PNG of `width` x `height` grey pixels; empty when it cannot be encoded.
inline std::string png_bytes(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 90);
  auto png = native::image::encode(
      {pixels.data(), width, height, static_cast<std::size_t>(width) * 3, native::image::PixelFormat::rgb},
      native::image::ImageKind::png);
  return png ? std::string(png->begin(), png->end()) : std::string();
}

}  // namespace kovane::testing
