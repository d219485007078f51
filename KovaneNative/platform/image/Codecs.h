#pragma once

// The codecs behind ImageCodec.h, one file each.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/image/ImageCodec.h"

namespace kovane::native::image {

NativeResult<std::vector<std::uint8_t>> encodePng(const PixelView& pixels);
NativeResult<RgbImage> decodePng(std::span<const std::uint8_t> bytes);

NativeResult<std::vector<std::uint8_t>> encodeJpeg(const PixelView& pixels, int quality);
// Decodes at the smallest libjpeg scale that keeps the picture at least `atLeastWidth` wide.
NativeResult<RgbImage> decodeJpeg(std::span<const std::uint8_t> bytes, int atLeastWidth);

bool heicEncoderAvailable();
NativeResult<std::vector<std::uint8_t>> encodeHeic(const PixelView& pixels, int quality);
// The stored transformations (rotation, mirror) are applied by the decoder.
NativeResult<RgbImage> decodeHeic(std::span<const std::uint8_t> bytes);
// The same with the alpha channel kept where the file has one.
NativeResult<DrawnImage> decodeHeicToDraw(std::span<const std::uint8_t> bytes);
// Width and height as displayed.
NativeResult<std::pair<int, int>> heicSize(std::span<const std::uint8_t> bytes);

// A RIFF file of the WebP form.
bool isWebp(std::span<const std::uint8_t> head);
// The whole picture, or the first frame of an animation, with its alpha kept where it has one.
NativeResult<DrawnImage> decodeWebp(std::span<const std::uint8_t> bytes);

}  // namespace kovane::native::image
