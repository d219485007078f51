#pragma once

// Small media files made on the spot: clips encoded by the ffmpeg tool, pictures by our own codec.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/ImageCodec.h"
#include "shell/support/scratch_dir.h"

namespace kovane::native::testing {

// A private folder removed with its contents (the shell tests' own helper).
using ScratchDir = shell::testing::ScratchDir;

// Runs the ffmpeg tool quietly with the given arguments; true when it succeeded.
inline bool runFfmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
  return std::system(command.c_str()) == 0;
}

// A colour ramp whose pixels differ from their neighbours, in the given layout.
inline std::vector<std::uint8_t> rampPixels(int width, int height, image::PixelFormat format) {
  const int bytes = format == image::PixelFormat::rgb ? 3 : 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * bytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * bytes];
      const std::uint8_t red = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
      const std::uint8_t green = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      const std::uint8_t blue = 96;
      if (format == image::PixelFormat::rgb) {
        p[0] = red, p[1] = green, p[2] = blue;
      } else {
        p[0] = blue, p[1] = green, p[2] = red;
        p[3] = format == image::PixelFormat::bgra ? 255 : 0;
      }
    }
  }
  return pixels;
}

inline image::PixelView viewOf(const std::vector<std::uint8_t>& pixels, int width, int height,
                               image::PixelFormat format) {
  const std::size_t bytes = format == image::PixelFormat::rgb ? 3 : 4;
  return {pixels.data(), width, height, bytes * static_cast<std::size_t>(width), format};
}

}  // namespace kovane::native::testing
