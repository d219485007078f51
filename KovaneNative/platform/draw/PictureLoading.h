#pragma once

// Loading a picture file (whatever PixbufFile.h reads) at the size it is needed,
// upright by its EXIF orientation.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"

namespace kovane::native::draw {

// Premultiplied ARGB in native 32-bit words, rows of `width` words.
struct ArgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The picture with its longer side limited as a frame background of `targetWidth` x
// `targetHeight` needs it (`fullSize`: up to 8192 pixels).
NativeResult<ArgbPicture> loadDownsampledPicture(const std::filesystem::path& path, bool fullSize, FrameImageFit fit,
                                                 double targetWidth, double targetHeight);

// The picture upright as PNG bytes, its alpha kept, read as loadDownsampledPicture reads it, with
// its longer side at most `maxSide` (0: as stored): how a picture reaches a page whose web view
// decodes fewer formats than the program draws.
struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> png;
};
NativeResult<PngPicture> loadPictureAsPng(const std::filesystem::path& path, int maxSide);

// Gaussian blur (three box passes) of premultiplied ARGB in place; the edge pixels repeat outwards.
void blurArgb(std::uint32_t* pixels, int width, int height, double sigma);

}  // namespace kovane::native::draw
