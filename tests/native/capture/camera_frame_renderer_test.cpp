// Device pictures of every format the capture devices send become frames of the recording's size,
// whole with black bars or cut to fill.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture/CameraFrameRenderer.h"

namespace kovane::native {
namespace {

TEST(CameraFrameRenderer, PicturesAreFittedOrCutToTheFrame) {
  struct Case {
    const char* name;
    int pw, ph, fw, fh;
    bool fit;
    FramePlacement expected;
  };
  // Each expected value is the part taken from the picture, then where it lands in the frame. The
  // phone screen is scaled by 1080/2532, so 1170 columns become 499, and the spare 1421 are halved
  // to a left bar of 710. Cutting 640x480 to 16:9 keeps 360 rows, 60 below the top edge of the
  // picture.
  const Case cases[] = {
      {"same shape", 1280, 720, 1920, 1080, true, {{0, 0, 1280, 720}, {0, 0, 1920, 1080}}},
      {"tall phone screen fitted", 1170, 2532, 1920, 1080, true, {{0, 0, 1170, 2532}, {710, 0, 499, 1080}}},
      {"4:3 fitted into 16:9", 640, 480, 1920, 1080, true, {{0, 0, 640, 480}, {240, 0, 1440, 1080}}},
      {"wide fitted into square", 200, 100, 100, 100, true, {{0, 0, 200, 100}, {0, 25, 100, 50}}},
      {"4:3 cut to 16:9", 640, 480, 1920, 1080, false, {{0, 60, 640, 360}, {0, 0, 1920, 1080}}},
      {"wide cut to square", 200, 100, 100, 100, false, {{50, 0, 100, 100}, {0, 0, 100, 100}}},
      // An odd side loses its last column or row, as the recording's size does, and is not scaled.
      {"odd picture fitted", 963, 539, 962, 538, true, {{0, 0, 962, 538}, {0, 0, 962, 538}}},
      {"odd picture filling", 963, 539, 962, 538, false, {{0, 0, 962, 538}, {0, 0, 962, 538}}},
      {"odd picture fitted into a larger frame", 641, 361, 1280, 720, true, {{0, 0, 640, 360}, {0, 0, 1280, 720}}},
      {"single pixel", 1, 1, 2, 2, true, {{0, 0, 1, 1}, {0, 0, 2, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(placePicture(c.pw, c.ph, c.fw, c.fh, c.fit), c.expected);
  }
}

// Channels are held as int, so a failed check prints numbers rather than characters.
struct Bgr {
  int b, g, r;
};
Bgr at(const BgraBuffer& f, int x, int y) {
  // Rows are found by the buffer's own stride, which need not equal width times 4.
  const auto* p = f.pixels.data() + static_cast<std::size_t>(y) * f.stride + x * 4;
  return {p[0], p[1], p[2]};
}

// A 64x32 picture, red on the left half and blue on the right, in the given format.
std::vector<std::uint8_t> picture(RawPictureFormat format) {
  std::vector<std::uint8_t> bytes;
  const int w = 64, h = 32;
  // BT.601 limited range: red Y 81 U 90 V 240; blue Y 41 U 240 V 110.
  auto yuv = [](bool left) { return left ? std::array<int, 3>{81, 90, 240} : std::array<int, 3>{41, 240, 110}; };
  switch (format) {
    case RawPictureFormat::bgrx:
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool left = x < w / 2;
          bytes.insert(bytes.end(), {std::uint8_t(left ? 0 : 255), 0, std::uint8_t(left ? 255 : 0), 0});
        }
      }
      break;
    case RawPictureFormat::yuyv:
      for (int y = 0; y < h; ++y) {
        // Two pixels share one U and one V, stored as Y U Y V. The colour changes at column 32, an
        // even one, so no pair straddles it.
        for (int x = 0; x < w; x += 2) {
          const auto c = yuv(x < w / 2);
          bytes.insert(bytes.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[0]), std::uint8_t(c[2])});
        }
      }
      break;
    case RawPictureFormat::nv12:
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) bytes.push_back(std::uint8_t(yuv(x < w / 2)[0]));
      }
      // After the full-size Y plane comes one U V pair for each 2x2 block: half the rows, still 64
      // bytes long, 3072 bytes in all.
      for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w; x += 2) {
          const auto c = yuv(x < w / 2);
          bytes.insert(bytes.end(), {std::uint8_t(c[1]), std::uint8_t(c[2])});
        }
      }
      break;
    case RawPictureFormat::mjpeg: {
      // The process id keeps test processes running at the same time from sharing the file.
      const auto path =
          std::filesystem::temp_directory_path() / ("kovane-device-" + std::to_string(::getpid()) + ".jpg");
      const std::string command =
          "ffmpeg -loglevel error -y -f lavfi -i 'color=red:s=32x32[l];color=blue:s=32x32[r];[l][r]hstack' "
          "-frames:v 1 -f mjpeg '" +
          path.string() + "'";
      // An ASSERT cannot be used in a function that returns a value, so a failure here is only
      // recorded and the caller checks for empty bytes.
      EXPECT_EQ(std::system(command.c_str()), 0);
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
      std::filesystem::remove(path);
      break;
    }
  }
  return bytes;
}

TEST(CameraFrameRenderer, EveryDeviceFormatArrivesAsTheSamePicture) {
  const std::pair<const char*, RawPictureFormat> formats[] = {{"bgrx", RawPictureFormat::bgrx},
                                                              {"yuyv", RawPictureFormat::yuyv},
                                                              {"nv12", RawPictureFormat::nv12},
                                                              {"mjpeg", RawPictureFormat::mjpeg}};
  for (const auto& [name, format] : formats) {
    SCOPED_TRACE(name);
    const auto bytes = picture(format);
    ASSERT_FALSE(bytes.empty());
    // Bytes in a row of 64 pixels: four per pixel for bgrx, two for yuyv, one for each plane of
    // nv12. A compressed picture has no rows, so it passes 0.
    const int stride = format == RawPictureFormat::bgrx ? 256 : format == RawPictureFormat::yuyv ? 128 : 64;
    const RawPicture raw{format, bytes.data(), bytes.size(), 64, 32, format == RawPictureFormat::mjpeg ? 0 : stride};
    auto renderer = CameraFrameRenderer::make(128, 128, true);
    ASSERT_TRUE(renderer);
    auto frame = (*renderer)->render(raw);
    ASSERT_TRUE(frame);
    // Fitted: the 2:1 picture fills the middle half of the square frame.
    const Bgr bar = at(*frame, 64, 10);
    EXPECT_EQ(bar.r + bar.g + bar.b, 0);
    // The picture is doubled to 128x64 and covers rows 32 to 95, so row 10 is bar and row 64 is
    // picture. Columns 20 and 108 come from source columns 10 and 54, well away from the seam at
    // 32 where colours may blend.
    const Bgr red = at(*frame, 20, 64);
    const Bgr blue = at(*frame, 108, 64);
    // The bounds leave room for rounding in the YUV conversion and for JPEG loss.
    EXPECT_GT(red.r, 220);
    EXPECT_LT(red.b, 40);
    EXPECT_GT(blue.b, 220);
    EXPECT_LT(blue.r, 40);
  }
}

// A device or camera picture of an odd size, cyan with white columns, into the even size below it:
// each column lands where it was, the last one kept too, and nothing is black.
TEST(CameraFrameRenderer, AnOddPictureIsCutToTheEvenFrameColumnForColumn) {
  const int w = 963, h = 539;
  // The padding is allocated behind the pixels but left out of the size handed to RawPicture
  // below.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 4 + kRawPicturePadding);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Column 961 is the last one the 962 wide frame keeps; column 962 is cyan and is dropped.
      // Squeezing 963 columns into 962 would shift or blur these single white columns, which is
      // what the test looks for.
      const bool white = x == 359 || x == 759 || x == 961;
      std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      // White and cyan differ only in red, so blue and green are 255 in every pixel and their sum
      // is 510 everywhere; a black pixel would break that.
      p[0] = 255, p[1] = 255, p[2] = white ? 255 : 0, p[3] = 255;
    }
  }
  const RawPicture raw{RawPictureFormat::bgrx, bytes.data(), static_cast<std::size_t>(w) * h * 4, w, h, w * 4};
  for (const bool fit : {true, false}) {
    SCOPED_TRACE(fit ? "fitted (a device)" : "filling (a camera)");
    auto renderer = CameraFrameRenderer::make(962, 538, fit);
    ASSERT_TRUE(renderer);
    auto frame = (*renderer)->render(raw);
    ASSERT_TRUE(frame);
    // The first, a middle and the last row of the frame; source row 538 is cut off.
    for (const int y : {0, 269, 537}) {
      for (int x = 0; x < 962; ++x) {
        const bool white = x == 359 || x == 759 || x == 961;
        const Bgr p = at(*frame, x, y);
        // The match is exact because nothing is scaled, and the ASSERT stops at the first wrong
        // pixel instead of reporting hundreds.
        ASSERT_EQ(p.r, white ? 255 : 0) << x << "," << y;
        ASSERT_EQ(p.g + p.b, 510) << x << "," << y;
      }
    }
  }
}

TEST(CameraFrameRenderer, ABrokenOrShortPictureGivesNoFrame) {
  auto renderer = CameraFrameRenderer::make(64, 64, false);
  ASSERT_TRUE(renderer);
  const std::vector<std::uint8_t> junk(100, 0x5a);
  // The same 100 bytes fail for two reasons: they are no JPEG, and as yuyv they fall far short of
  // the 128 * 32 = 4096 bytes that the stride and height call for.
  EXPECT_FALSE((*renderer)->render({RawPictureFormat::mjpeg, junk.data(), junk.size(), 64, 32, 0}));
  EXPECT_FALSE((*renderer)->render({RawPictureFormat::yuyv, junk.data(), junk.size(), 64, 32, 128}));
  // A frame without width is refused when the renderer is made, before any picture is given.
  EXPECT_FALSE(CameraFrameRenderer::make(0, 10, true));
}

}  // namespace
}  // namespace kovane::native
