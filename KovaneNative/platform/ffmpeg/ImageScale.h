#pragma once

// Resizing BGRA pictures with libswscale.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bridge/NativeError.h"

namespace kovane::native::ffmpeg {

// libswscale's vector code writes rows in whole blocks and may go some bytes past the last byte of
// a picture whose rows are packed (a thumbnail 600 pixels wide lost the next heap block's header to
// it). A packed picture it writes into is made this much longer, and cut to its size after.
inline constexpr std::size_t kScaleSlack = 64;

// The picture at outWidth x outHeight, rows packed (outWidth * 4 bytes); an area filter when
// shrinking keeps thumbnails sharp.
NativeResult<std::vector<std::uint8_t>> scaleBgra(const std::uint8_t* pixels, int width, int height, int stride,
                                                  int outWidth, int outHeight);

}  // namespace kovane::native::ffmpeg
