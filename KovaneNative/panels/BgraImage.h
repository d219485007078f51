#pragma once

// Pictures as the panels read them: rows of 4-byte pixels, blue, green, red and a fourth byte
// that is padding, not alpha (it is never read).

#include <cstddef>
#include <cstdint>

namespace kovane::native::panels {

struct BgraView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;  // bytes from one row to the next

  const std::uint8_t* row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }
  bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

}  // namespace kovane::native::panels
