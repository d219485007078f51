#pragma once

// One small picture in every format a user may import as a frame background or a still: PNG and
// JPEG and HEIC by our own codec, the others converted from its PNG by the ffmpeg tool. Its four
// quarters are plain colours, so a reader that loses, swaps or turns them is caught even through
// lossy formats.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "native/claimed_pictures.h"
#include "native/media_fixtures.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native::testing {

inline constexpr int kQuartersWidth = 64;
inline constexpr int kQuartersHeight = 48;

struct Colour {
  int red;
  int green;
  int blue;
};

// Top left, top right, bottom left, bottom right.
inline constexpr std::array<Colour, 4> kQuarters{Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 0, 255},
                                                 Colour{255, 255, 255}};

// The quarter a pixel of a picture of that size lies in.
inline std::size_t quarterAt(int x, int y, int width, int height) {
  return (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
}

inline std::vector<std::uint8_t> quarterPixels() {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kQuartersWidth) * kQuartersHeight * 3);
  for (int y = 0; y < kQuartersHeight; ++y) {
    for (int x = 0; x < kQuartersWidth; ++x) {
      const Colour c = kQuarters[quarterAt(x, y, kQuartersWidth, kQuartersHeight)];
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kQuartersWidth + x) * 3];
      p[0] = static_cast<std::uint8_t>(c.red), p[1] = static_cast<std::uint8_t>(c.green),
      p[2] = static_cast<std::uint8_t>(c.blue);
    }
  }
  return rgb;
}

struct PictureFormat {
  const char* name;
  const char* extension;
  // How the ffmpeg tool turns the PNG into this format: its options before the input and after
  // it; none for the codec's own formats.
  const char* input;
  const char* output;
};

// Every format the image import lists (HEIF is HEIC's other name), WebP in each of its forms.
inline const std::vector<PictureFormat>& pictureFormats() {
  static const std::vector<PictureFormat> formats{
      {"png", "png", nullptr, nullptr},
      {"jpeg", "jpg", nullptr, nullptr},
      {"heic", "heic", nullptr, nullptr},
      {"tiff", "tiff", "", "-frames:v 1 -c:v tiff -pix_fmt rgb24 -f image2 -update 1"},
      {"gif", "gif", "", "-frames:v 1 -c:v gif -f gif"},
      {"bmp", "bmp", "", "-frames:v 1 -c:v bmp -pix_fmt bgr24 -f image2 -update 1"},
      {"lossy webp", "webp", "", "-frames:v 1 -c:v libwebp -quality 95 -f webp"},
      {"lossless webp", "webp", "", "-frames:v 1 -c:v libwebp -lossless 1 -f webp"},
      // Three frames, so the muxer writes an animation; its first frame is the picture.
      {"animated webp", "webp", "-loop 1 -framerate 10 -t 0.3", "-c:v libwebp_anim -lossless 1 -loop 0 -f webp"},
  };
  return formats;
}

// The picture written in that format at `path` (its extension is the caller's); false when it
// could not be made.
inline bool writeQuarters(const PictureFormat& format, const std::filesystem::path& path) {
  const std::vector<std::uint8_t> rgb = quarterPixels();
  const image::PixelView view{rgb.data(), kQuartersWidth, kQuartersHeight, static_cast<std::size_t>(kQuartersWidth) * 3,
                              image::PixelFormat::rgb};
  const std::string name = format.name;
  const auto kind = name == "jpeg"   ? image::ImageKind::jpeg
                    : name == "heic" ? image::ImageKind::heic
                                     : image::ImageKind::png;
  auto bytes = image::encode(view, kind, 95);
  if (!bytes) return false;
  if (format.output == nullptr) {
    writeFile(path, std::string(bytes->begin(), bytes->end()));
    return true;
  }
  const std::filesystem::path source = path.string() + ".source.png";
  writeFile(source, std::string(bytes->begin(), bytes->end()));
  const bool made = runFfmpeg(std::string(format.input) + " -i '" + source.string() + "' " + format.output + " '" +
                              path.string() + "'");
  std::filesystem::remove(source);
  return made;
}

inline std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Whether a colour read back is the one written, within what lossy formats change.
inline bool near(Colour read, Colour written, int tolerance = 48) {
  return std::abs(read.red - written.red) <= tolerance && std::abs(read.green - written.green) <= tolerance &&
         std::abs(read.blue - written.blue) <= tolerance;
}

}  // namespace kovane::native::testing
