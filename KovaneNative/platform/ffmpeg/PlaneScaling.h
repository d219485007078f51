#pragma once

// One 8-bit plane scaled to another size with libswscale: an area filter when shrinking, bilinear
// when enlarging. Any thread; each keeps its own scalers, one per pair of sizes.

#include <cstdint>

namespace kovane::native::ffmpeg {

// False when the sizes are empty or the scaler cannot be made.
bool scalePlane(const std::uint8_t* source, int width, int height, int stride, std::uint8_t* target, int targetWidth,
                int targetHeight, int targetStride);

}  // namespace kovane::native::ffmpeg
