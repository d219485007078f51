#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kovane::config {

// The 32 x 32 RGBA window icon (4,096 bytes, rows top to bottom, not premultiplied).
std::span<const std::uint8_t> default_icon_rgba();

// The same icon drawn `size` pixels square (RGBA, rows top to bottom, not premultiplied), for the
// desktop's icon theme.
std::vector<std::uint8_t> render_app_icon(int size);

}  // namespace kovane::config
