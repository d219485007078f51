#pragma once

// Still images as the native layer writes and reads them: PNG, JPEG and HEIC bytes made from BGRA,
// BGRX or RGB pixels, and decoded back to RGB with the file's orientation applied. No capture or
// windowing types appear here, so a capture path and a thumbnail path share one codec.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "bridge/NativeError.h"

namespace kovane::native::image {

// bgrx: four bytes a pixel whose fourth byte means nothing (what an X server hands out);
// bgra: the fourth byte is straight (not premultiplied) alpha; rgb: three bytes a pixel.
enum class PixelFormat : std::uint8_t { bgrx, bgra, rgb };

// Pixels owned by the caller; rows may carry padding (stride >= width × bytes a pixel).
struct PixelView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  PixelFormat format = PixelFormat::bgrx;
};

enum class ImageKind : std::uint8_t { png, jpeg, heic };

// Tightly packed 8-bit RGB.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  PixelView view() const {
    return {pixels.data(), width, height, static_cast<std::size_t>(width) * 3, PixelFormat::rgb};
  }
};

// Quality 1...100 for JPEG and HEIC; PNG is lossless and keeps alpha only for bgra pixels.
// IoError "Could not create image file" when the codec refuses the pixels.
NativeResult<std::vector<std::uint8_t>> encode(const PixelView& pixels, ImageKind kind, int quality = 85);

// Whether this build can write the kind: PNG and JPEG always, HEIC when libheif has an HEVC encoder.
bool canEncode(ImageKind kind);

// What the header says, without decoding the pixels. Width and height are as displayed: the
// orientation (EXIF 1...8, 1 when none) is already applied to them.
struct ImageInfo {
  ImageKind kind = ImageKind::png;
  int width = 0;
  int height = 0;
  int orientation = 1;
};

// The kind from the leading bytes; none for anything else.
std::optional<ImageKind> sniffKind(std::span<const std::uint8_t> head);

// IoError "The image could not be read" for a file that is not one of the three kinds or whose
// header is damaged. The size is the header's, whatever it claims.
NativeResult<ImageInfo> readImageInfo(const std::filesystem::path& path);

// Decodes to upright RGB; transparent pixels are laid over white. A JPEG may be decoded at a
// reduced size no narrower than `atLeastWidth` (0: full size). IoError "The image could not be read",
// or the refusal of checkDeclaredSize before anything is decoded.
NativeResult<RgbImage> decodeImageFile(const std::filesystem::path& path, int atLeastWidth = 0);

// The same for bytes already in memory.
NativeResult<RgbImage> decodeImageBytes(std::span<const std::uint8_t> bytes, int atLeastWidth = 0);

// The whole file; IoError "The image could not be read" for a folder or an unreadable file.
NativeResult<std::vector<std::uint8_t>> readImageFileBytes(const std::filesystem::path& path);

// IoError "The image is too large to read: {w} × {h} pixels, more than 268 megapixels" when a
// header claims more pixels than kovane::image_limits::kMaxPixels; every reader asks this before
// it decodes.
NativeStatus checkDeclaredSize(std::int64_t width, std::int64_t height);
// Whether the error is that refusal: readers with a sentence of their own for an unreadable file
// pass this one on as it is.
bool isTooLarge(const NativeError& error);
// The refusal as it is; any other error becomes `otherwise`.
std::unexpected<NativeError> tooLargeOr(const NativeError& error, NativeError otherwise);

// 8-bit pixels, rows packed: RGB, or RGBA with straight alpha where the file has an alpha channel.
struct DrawnImage {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::vector<std::uint8_t> pixels;
};

// Whether the bytes begin a HEIC or a WebP file: GdkPixbuf has no loader for either here, so the
// program's picture reader (draw::readPicture) takes them from this codec.
bool isDrawnByCodec(std::span<const std::uint8_t> head);

// Such a file decoded whole and upright, its alpha kept. The refusal of checkDeclaredSize before
// anything is decoded, or IoError "The image could not be read" for a file that is damaged, cut
// short or of another kind. An animated WebP gives its first frame.
NativeResult<DrawnImage> decodeToDraw(std::span<const std::uint8_t> bytes);

// The picture turned upright from an EXIF orientation (2...8 mirror and rotate; 1 is unchanged).
RgbImage applyOrientation(RgbImage image, int orientation);

}  // namespace kovane::native::image
