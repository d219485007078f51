#pragma once

// Resizing BGRA pictures with libswscale.

#include <cstdint>
#include <vector>

#include "NativeError.h"

namespace kovane::native::ffmpeg {

// The picture at outWidth x outHeight, rows packed (outWidth * 4 bytes); an area filter when
// shrinking keeps thumbnails sharp.
NativeResult<std::vector<std::uint8_t>> scaleBgra(const std::uint8_t* pixels, int width, int height, int stride,
                                                  int outWidth, int outHeight);

}  // namespace kovane::native::ffmpeg
