#pragma once

// An owned picture of 8-bit BGRA pixels, rows packed (width * 4 bytes a row).

#include <cstdint>
#include <vector>

namespace kovane::native::image {

struct BgraImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace kovane::native::image
