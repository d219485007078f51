#pragma once

// Small media files made on the spot: clips encoded by the ffmpeg tool, pictures by our own codec.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image/ImageCodec.h"
#include "shell/support/scratch_dir.h"

namespace kovane::native::testing {

// A private folder removed with its contents (the shell tests' own helper).
using ScratchDir = shell::testing::ScratchDir;

// Sets the process's file mode mask for one test.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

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

// 3 s of 640x480 at 10 a second, lossless, with a tone: ten moving pictures, then the picture at
// 1.0 s seven times over (frames encoded anew with the same pixels, as a still screen is
// recorded), two more moving ones, then nothing from 2.0 to 2.6 s (the recorder's variable timing
// holding a picture), then moving again. No pixel shape is stored, as the recorder stores none.
inline bool writeClipWithRepeats(const std::filesystem::path& path) {
  return runFfmpeg(
      "-filter_complex \"testsrc2=size=640x480:rate=10:duration=3,setsar=0,split[a][b];"
      "[a][b]freezeframes=first=11:last=16:replace=10,select='not(between(n\\,20\\,25))'[v];"
      "sine=frequency=440:sample_rate=48000:duration=3[s]\" -map '[v]' -map '[s]' -fps_mode vfr -c:v libx264 "
      "-qp 0 -preset ultrafast -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
      "-c:a aac '" +
      path.string() + "'");
}

// A 4 s fragmented capture (320×240 at 30 a second, two AAC tracks of 440 and 660 Hz, a fragment
// every half second) whose fourth fragment starts earlier than the third ended, by two pictures and
// 2048 samples, as a capture whose fragments disagree about time reads back: its times step back.
inline bool writeCaptureWhoseTimesStepBack(const std::filesystem::path& path) {
  if (!runFfmpeg(
          "-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 "
          "-f lavfi -i sine=frequency=660:sample_rate=48000 -map 0:v -map 1:a -map 2:a -t 4 -c:v libx264 "
          "-preset ultrafast -g 15 -pix_fmt yuv420p -c:a aac -movflags +frag_keyframe+empty_moov+default_base_moof "
          "-frag_duration 500000 -f mp4 '" +
          path.string() + "'")) {
    return false;
  }
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto u32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
  };
  // Calls `visit(at, size, type)` for each box between `from` and `to`.
  const auto boxes = [&](std::size_t from, std::size_t to, const auto& visit) {
    for (std::size_t at = from; at + 8 <= to;) {
      const std::size_t size = u32(at);
      if (size < 8) return;
      visit(at, size, bytes.substr(at + 4, 4));
      at += size;
    }
  };
  int fragment = 0;
  bool patched = false;
  boxes(0, bytes.size(), [&](std::size_t moof, std::size_t moofSize, const std::string& type) {
    if (type != "moof" || fragment++ != 3) return;
    boxes(moof + 8, moof + moofSize, [&](std::size_t traf, std::size_t trafSize, const std::string& inner) {
      if (inner != "traf") return;
      std::uint32_t track = 0;
      boxes(traf + 8, traf + trafSize, [&](std::size_t box, std::size_t, const std::string& name) {
        if (name == "tfhd") track = u32(box + 12);
        if (name != "tfdt" || bytes[box + 8] != 1) return;  // a 64-bit base time
        const std::uint64_t back = track == 1 ? 1024 : track == 2 ? 2048 : 0;
        std::uint64_t time = (std::uint64_t(u32(box + 12)) << 32) | u32(box + 16);
        time -= back;
        for (int i = 0; i < 8; ++i) bytes[box + 12 + i] = static_cast<char>(time >> (56 - 8 * i));
        patched = patched || back > 0;
      });
    });
  });
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return patched;
}

}  // namespace kovane::native::testing
