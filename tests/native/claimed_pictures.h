#pragma once

// Picture files of a few dozen bytes whose headers claim sizes far beyond what the program reads,
// in each format its readers take, for tests that such files are refused before anything is
// allocated for them.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/ImageCodec.h"

namespace kovane::native::testing {

inline std::uint32_t crc32Of(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string bigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string littleEndian16(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
inline std::string littleEndian32(std::uint32_t v) {
  return littleEndian16(v & 0xffff) + littleEndian16(v >> 16);
}

// A PNG header chunk for an RGB picture of that size, then a little picture data and no end.
inline std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  const std::string ihdr = "IHDR" + bigEndian32(width) + bigEndian32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  png += bigEndian32(13) + ihdr + bigEndian32(crc32Of(ihdr));
  const std::string idat = "IDAT" + std::string(16, '\0');
  return png + bigEndian32(16) + idat + bigEndian32(crc32Of(idat));
}

// A real 8 x 8 JPEG whose frame header says it is `width` x `height`.
inline std::string jpegClaiming(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> pixels(8 * 8 * 3, 128);
  auto jpeg = image::encode({pixels.data(), 8, 8, 24, image::PixelFormat::rgb}, image::ImageKind::jpeg);
  std::string bytes = jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string();
  const auto frame = bytes.find("\xff\xc0");
  if (frame == std::string::npos) return {};
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width);
  return bytes;
}

// A real 16 x 16 HEIC whose image extent box says it is `width` x `height`; none where this
// computer has no HEVC encoder.
inline std::optional<std::string> heicClaiming(std::uint32_t width, std::uint32_t height) {
  if (!image::canEncode(image::ImageKind::heic)) return std::nullopt;
  std::vector<std::uint8_t> pixels(16 * 16 * 3, 128);
  auto heic = image::encode({pixels.data(), 16, 16, 48, image::PixelFormat::rgb}, image::ImageKind::heic);
  if (!heic) return std::nullopt;
  std::string bytes(heic->begin(), heic->end());
  // Image extent boxes: "ispe", a version and flags, then the width and the height. The encoder
  // codes the picture in a larger tile, so only those that give the picture's own size change.
  const std::string own = "ispe" + std::string(4, '\0') + bigEndian32(16) + bigEndian32(16);
  bool found = false;
  for (auto at = bytes.find(own); at != std::string::npos; at = bytes.find(own, at + 1)) {
    bytes.replace(at + 8, 8, bigEndian32(width) + bigEndian32(height));
    found = true;
  }
  if (!found) return std::nullopt;
  return bytes;
}

// A GIF whose screen and only image are that size, with one code of picture data.
inline std::string gifClaiming(std::uint16_t width, std::uint16_t height) {
  const std::string size = littleEndian16(width) + littleEndian16(height);
  return "GIF89a" + size + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xff\xff\xff", 6) + "," +
         std::string(4, '\0') + size + std::string("\x00\x02\x02\x4c\x01\x00;", 7);
}

// A 24-bit BMP of that size with `rowBytes` bytes of its rows (each row is padded to 4 bytes).
inline std::string bmpClaiming(std::int32_t width, std::int32_t height, std::size_t rowBytes = 16) {
  const std::string rows(rowBytes, '\x60');
  return "BM" + littleEndian32(54 + static_cast<std::uint32_t>(rows.size())) + littleEndian32(0) + littleEndian32(54) +
         littleEndian32(40) + littleEndian32(static_cast<std::uint32_t>(width)) +
         littleEndian32(static_cast<std::uint32_t>(height)) + littleEndian16(1) + littleEndian16(24) +
         littleEndian32(0) + littleEndian32(0) + littleEndian32(2835) + littleEndian32(2835) + littleEndian32(0) +
         littleEndian32(0) + rows;
}

// A grey TIFF of that size in one uncompressed strip, of which 16 bytes are there.
inline std::string tiffClaiming(std::uint32_t width, std::uint32_t height) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    std::uint32_t value;
  };
  const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1}, {262, 3, 1},
                           {273, 4, 0},     {277, 3, 1},      {278, 4, height}, {279, 4, 16}};
  const std::uint32_t count = std::size(entries);
  const std::uint32_t dataAt = 8 + 2 + count * 12 + 4;
  std::string tiff = std::string("II*\0", 4) + littleEndian32(8) + littleEndian16(count);
  for (const auto& e : entries) {
    const std::uint32_t value = e.tag == 273 ? dataAt : e.value;
    tiff += littleEndian16(e.tag) + littleEndian16(e.type) + littleEndian32(1) +
            (e.type == 3 ? littleEndian16(value) + littleEndian16(0) : littleEndian32(value));
  }
  return tiff + littleEndian32(0) + std::string(16, '\0');
}

// The extended header of an animated WebP whose canvas is that size, and no frame.
inline std::string webpClaiming(std::uint32_t width, std::uint32_t height) {
  const auto sides = [](std::uint32_t side) { return littleEndian32(side - 1).substr(0, 3); };
  const std::string vp8x = "VP8X" + littleEndian32(10) + std::string("\x02\0\0\0", 4) + sides(width) + sides(height);
  const std::string anim = "ANIM" + littleEndian32(6) + std::string(6, '\0');
  const std::string body = "WEBP" + vp8x + anim;
  return "RIFF" + littleEndian32(static_cast<std::uint32_t>(body.size())) + body;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A whole 64 x 48 PNG in the folder, and the path of each of the three files beside it that no
// reader can read whole: one claiming a huge size, one cut short and text named .png.
struct PictureFiles {
  std::filesystem::path whole;
  std::vector<std::filesystem::path> unreadable;
};
inline PictureFiles writePictureFiles(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> pixels(64 * 48 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  auto png = image::encode({pixels.data(), 64, 48, 64 * 3, image::PixelFormat::rgb}, image::ImageKind::png);
  const std::string bytes = png ? std::string(png->begin(), png->end()) : std::string();
  PictureFiles files{folder / "whole.png", {folder / "claims.png", folder / "cut.png", folder / "notes.png"}};
  writeFile(files.whole, bytes);
  writeFile(files.unreadable[0], pngClaiming(100000, 100000));
  writeFile(files.unreadable[1], bytes.substr(0, bytes.size() / 2));
  writeFile(files.unreadable[2], "not a picture");
  return files;
}

// A real JPEG of a 200-megapixel phone photo's size, 16320 x 12240, below the bound. Every row is
// the same one in memory: the photo's size without its memory.
inline bool writeLargePhoto(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> row(16320 * 3, 90);
  auto jpeg = image::encode({row.data(), 16320, 12240, 0, image::PixelFormat::rgb}, image::ImageKind::jpeg, 80);
  if (!jpeg) return false;
  writeFile(path, std::string(jpeg->begin(), jpeg->end()));
  return true;
}

// The refusal every reader gives such a file.
inline std::string tooLargeMessage(std::uint32_t width, std::uint32_t height) {
  return "The image is too large to read: " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
         " pixels, more than 268 megapixels";
}

}  // namespace kovane::native::testing
