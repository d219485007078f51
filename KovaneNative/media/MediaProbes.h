#pragma once

// The size rule of image thumbnails, shared with their tests.

#include <cstdint>

namespace kovane::native {

// The longest side, in pixels, an image thumbnail may have: at most maxWidth wide, never larger
// than the image; maxWidth itself when the image has no size.
int thumbnailPixelLimit(std::int64_t width, std::int64_t height, std::int64_t maxWidth);

}  // namespace kovane::native
