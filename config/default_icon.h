#pragma once

#include <cstdint>
#include <span>

namespace kovane::config {

// The 32 x 32 RGBA window icon (4,096 bytes, rows top to bottom, not premultiplied).
std::span<const std::uint8_t> default_icon_rgba();

}  // namespace kovane::config
