#pragma once

// Small RGB copies of pictures for the person segmenter: the picture scaled down (never up) so
// that its longer side is at most `maxSide`, keeping its shape. Any thread; each keeps its own
// scaler.

#include <cstdint>
#include <optional>

#include "platform/image/ImageCodec.h"
#include "render/Images.h"

namespace kovane::native::ffmpeg {

std::optional<image::RgbImage> shrinkRgb(const std::uint8_t* rgb, int width, int height, int stride, int maxSide);
// A 4:2:0 picture read with its own matrix and range.
std::optional<image::RgbImage> shrinkYuvToRgb(const render::YuvImage& picture, int maxSide);

}  // namespace kovane::native::ffmpeg
