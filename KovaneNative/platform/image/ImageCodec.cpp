/*
 * Reads, identifies, decodes and encodes still images by choosing a codec for each kind. Paths are
 * first read whole by readAll, then sniffKind picks the branch from the leading bytes, not from
 * the file name. JPEG takes an extra step: jpegInfo finds the orientation, which affects both the
 * size asked of the decoder and the turn applyOrientation makes afterwards, while HEIC arrives
 * already turned. No state is kept between calls.
 */
#include "platform/image/ImageCodec.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "kovane_image_limits.h"
#include "platform/image/Codecs.h"
#include "render/RegularFile.h"

namespace kovane::native::image {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{137, 80, 78, 71, 13, 10, 26, 10};
// Both the start of the refusal's text and the mark isTooLarge recognises it by, so the two must
// keep sharing this constant.
constexpr std::string_view kTooLarge = "The image is too large to read: ";

std::unexpected<NativeError> notReadable() {
  return fail(ErrorCode::ioError, "The image could not be read");
}

// Read through the one descriptor that was opened and checked, so a pipe put at the name cannot
// hang the reader.
NativeResult<std::vector<std::uint8_t>> readAll(const std::filesystem::path& path) {
  auto fd = render::openRegularFileForReading(path);
  if (!fd) return notReadable();
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 64 * 1024> block{};
  for (;;) {
    const ssize_t n = ::read(fd->get(), block.data(), block.size());
    // A signal interrupted the read before any data arrived; that is no failure, so it is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return notReadable();
    // Zero means end of file, so an empty file gives an empty vector and not an error.
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), block.begin(), block.begin() + n);
  }
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  // Each byte is widened before shifting, as a top byte of 128 or more shifted by 24 would not fit
  // a signed int. The bytes 0, 0, 4, 0 give 1024.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t bigEndian16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The orientation tag of an EXIF block ("Exif\0\0" and a TIFF structure); 1 when absent or damaged.
int exifOrientation(std::span<const std::uint8_t> exif) {
  // 14 is the 6 byte prefix plus the 8 byte TIFF header, so the byte order mark and the offset at
  // 4 can be read below.
  if (exif.size() < 14 || std::memcmp(exif.data(), "Exif\0\0", 6) != 0) return 1;
  const std::span<const std::uint8_t> tiff = exif.subspan(6);
  // "II" means little-endian and "MM" big-endian, for every number in the block.
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? (tiff[at] | (tiff[at + 1] << 8)) : bigEndian16(&tiff[at]);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? (u16(at) | (u16(at + 2) << 16)) : bigEndian32(&tiff[at]);
  };
  // Offsets in the block count from the TIFF header, not from the "Exif" prefix, hence the
  // subspan.
  const std::uint32_t ifd = u32(4);
  if (ifd + 2 > tiff.size()) return 1;
  const std::uint32_t count = u16(ifd);
  for (std::uint32_t i = 0; i < count; ++i) {
    // A directory is a 2 byte count followed by 12 byte entries: with the directory at 8, entry 0
    // starts at 10 and entry 1 at 22.
    const std::size_t entry = ifd + 2 + static_cast<std::size_t>(i) * 12;
    if (entry + 12 > tiff.size()) return 1;
    // Tag 0x0112 is the orientation and type 3 a 16-bit number. Such a short value sits in the
    // first two bytes of the entry's value field, at offset 8, in either byte order.
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      const std::uint32_t value = u16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

// Walks the markers up to the frame header: the size from SOFn, the orientation from APP1.
NativeResult<ImageInfo> jpegInfo(std::span<const std::uint8_t> bytes) {
  ImageInfo info{ImageKind::jpeg, 0, 0, 1};
  // Skips the two byte start-of-image marker, which has no length field.
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return notReadable();
    const std::uint8_t marker = bytes[at + 1];
    // Extra 0xFF bytes may pad the space before a marker, so move one byte on and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const std::size_t length = bigEndian16(&bytes[at + 2]);
    // The length counts its own two bytes but not the marker's. A length of 17 means 15 bytes of
    // content from at + 4, and the next marker at + 19.
    if (length < 2 || at + 2 + length > bytes.size()) return notReadable();
    const auto segment = bytes.subspan(at + 4, length - 2);
    if (marker == 0xE1) {
      info.orientation = exifOrientation(segment);
    } else if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (segment.size() < 5) return notReadable();
      // Byte 0 is the sample precision; height comes before width.
      info.height = bigEndian16(&segment[1]);
      info.width = bigEndian16(&segment[3]);
      // Orientations 5 to 8 turn the picture on its side, so the displayed size is the stored one
      // swapped.
      if (info.orientation >= 5) std::swap(info.width, info.height);
      return info;
    } else if (marker == 0xDA) {
      break;
    }
    at += 2 + length;
  }
  return notReadable();
}

}  // namespace

NativeStatus checkDeclaredSize(std::int64_t width, std::int64_t height) {
  if (!image_limits::exceeds(width, height)) return {};
  return fail(ErrorCode::ioError, fmt::format("{}{} \u00d7 {} pixels, more than {} megapixels", kTooLarge, width,
                                              height, image_limits::kMaxPixels / 1'000'000));
}

bool isTooLarge(const NativeError& error) {
  return error.code == ErrorCode::ioError && error.message.starts_with(kTooLarge);
}

std::unexpected<NativeError> tooLargeOr(const NativeError& error, NativeError otherwise) {
  return std::unexpected(isTooLarge(error) ? error : std::move(otherwise));
}

bool canEncode(ImageKind kind) {
  switch (kind) {
    case ImageKind::png:
    case ImageKind::jpeg: return true;
    case ImageKind::heic: return heicEncoderAvailable();
  }
  // Reached only by a value outside the enumeration, as each kind returns above.
  return false;
}

NativeResult<std::vector<std::uint8_t>> encode(const PixelView& pixels, ImageKind kind, int quality) {
  // Checked once here, so the codecs are not handed a null buffer or an empty picture.
  if (pixels.data == nullptr || pixels.width <= 0 || pixels.height <= 0) {
    return fail(ErrorCode::ioError, "Could not create image file");
  }
  switch (kind) {
    case ImageKind::png: return encodePng(pixels);
    case ImageKind::jpeg: return encodeJpeg(pixels, quality);
    case ImageKind::heic: return encodeHeic(pixels, quality);
  }
  return fail(ErrorCode::ioError, "Could not create image file");
}

std::optional<ImageKind> sniffKind(std::span<const std::uint8_t> head) {
  if (head.size() >= 8 && std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin())) return ImageKind::png;
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageKind::jpeg;
  // An ISO base media file whose brand is one of HEIF's.
  if (head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) {
    static constexpr std::array<const char*, 7> kBrands{"heic", "heix", "heim", "heis", "mif1", "msf1", "avif"};
    for (const char* brand : kBrands) {
      // Only the major brand at offset 8 is compared, not the compatible brands after it. AVIF is
      // also reported as heic, since libheif's container reader handles both.
      if (std::memcmp(head.data() + 8, brand, 4) == 0) return ImageKind::heic;
    }
  }
  return std::nullopt;
}

NativeResult<ImageInfo> readImageInfo(const std::filesystem::path& path) {
  auto bytes = readAll(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto kind = sniffKind(*bytes);
  if (!kind) return notReadable();
  switch (*kind) {
    case ImageKind::png: {
      // After the 8 byte signature come a 4 byte chunk length and the name at 12, so the width is
      // at 16 and the height at 20, which takes 24 bytes.
      if (bytes->size() < 24 || std::memcmp(bytes->data() + 12, "IHDR", 4) != 0) return notReadable();
      return ImageInfo{ImageKind::png, static_cast<int>(bigEndian32(bytes->data() + 16)),
                       static_cast<int>(bigEndian32(bytes->data() + 20)), 1};
    }
    case ImageKind::jpeg: return jpegInfo(*bytes);
    case ImageKind::heic: {
      auto size = heicSize(*bytes);
      if (!size) return std::unexpected(size.error());
      return ImageInfo{ImageKind::heic, size->first, size->second, 1};
    }
  }
  return notReadable();
}

NativeResult<std::vector<std::uint8_t>> readImageFileBytes(const std::filesystem::path& path) {
  return readAll(path);
}

NativeResult<RgbImage> decodeImageFile(const std::filesystem::path& path, int atLeastWidth) {
  auto bytes = readAll(path);
  if (!bytes) return std::unexpected(bytes.error());
  return decodeImageBytes(*bytes, atLeastWidth);
}

NativeResult<RgbImage> decodeImageBytes(std::span<const std::uint8_t> bytes, int atLeastWidth) {
  auto kind = sniffKind(bytes);
  if (!kind) return notReadable();
  switch (*kind) {
    case ImageKind::png: return decodePng(bytes);
    case ImageKind::jpeg: {
      auto info = jpegInfo(bytes);
      // A header jpegInfo cannot follow does not end the attempt: the decoder still gets the
      // bytes, and the picture is left unturned.
      const int orientation = info ? info->orientation : 1;
      // A rotated picture's displayed width is its stored height.
      int storedWidthWanted = atLeastWidth;
      // Scales the wanted width by displayed height over displayed width, rounding up so the
      // result is not too narrow. A picture stored 4000 × 3000 with orientation 6 displays as 3000
      // × 4000; wanting 300 gives a stored width of 400, whose height of 300 becomes the displayed
      // width.
      if (info && orientation >= 5 && info->height > 0 && info->width > 0 && atLeastWidth > 0) {
        storedWidthWanted =
            static_cast<int>((static_cast<long long>(atLeastWidth) * info->height + info->width - 1) / info->width);
      }
      auto decoded = decodeJpeg(bytes, storedWidthWanted);
      if (!decoded) return std::unexpected(decoded.error());
      return applyOrientation(std::move(*decoded), orientation);
    }
    case ImageKind::heic: return decodeHeic(bytes);
  }
  return notReadable();
}

bool isDrawnByCodec(std::span<const std::uint8_t> head) {
  return sniffKind(head) == ImageKind::heic || isWebp(head);
}

NativeResult<DrawnImage> decodeToDraw(std::span<const std::uint8_t> bytes) {
  // A PNG or JPEG falls through both tests and is refused as unreadable, in step with
  // isDrawnByCodec.
  if (sniffKind(bytes) == ImageKind::heic) return decodeHeicToDraw(bytes);
  if (isWebp(bytes)) return decodeWebp(bytes);
  return notReadable();
}

// Walks the output and looks up the source pixel for each position, so every output pixel is
// written once. With orientation 6, a 3 × 2 picture becomes 2 × 3: output (0, 0) comes from source
// (0, 1) and output (1, 0) from source (0, 0), a quarter turn clockwise.
RgbImage applyOrientation(RgbImage image, int orientation) {
  // Orientation 1 and values out of range return the picture as it is, without a second buffer.
  if (orientation < 2 || orientation > 8) return image;
  const int w = image.width;
  const int h = image.height;
  const bool swaps = orientation >= 5;
  RgbImage out;
  out.width = swaps ? h : w;
  out.height = swaps ? w : h;
  out.pixels.resize(image.pixels.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x;
      int sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4: sy = h - 1 - y; break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
        default: break;
      }
      // Both pictures are packed, three bytes a pixel, but their row widths differ once the sides
      // are swapped: the source uses w and the output out.width.
      const std::size_t from = (static_cast<std::size_t>(sy) * w + sx) * 3;
      const std::size_t to = (static_cast<std::size_t>(y) * out.width + x) * 3;
      std::memcpy(&out.pixels[to], &image.pixels[from], 3);
    }
  }
  return out;
}

}  // namespace kovane::native::image
