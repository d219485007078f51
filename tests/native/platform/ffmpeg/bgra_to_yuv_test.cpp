#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/ffmpeg/FrameConverter.h"

namespace kovane::native::ffmpeg {
namespace {

// Every plane of two 4:2:0 frames of one size, sample by sample: the largest difference.
int largestDifference(AVFrame* a, AVFrame* b, int width, int height) {
  int largest = 0;
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? width : width / 2;
    const int h = plane == 0 ? height : height / 2;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int da = planeData(a, plane)[y * planeStride(a, plane) + x];
        const int db = planeData(b, plane)[y * planeStride(b, plane) + x];
        largest = std::max(largest, std::abs(da - db));
      }
    }
  }
  return largest;
}

// A screen's picture of the movie's size takes the quick pass; where every 2x2 block is of one
// colour (so that no choice of which of its pixels make the chroma matters) it gives what
// libswscale gives, within the rounding of a step.
TEST(BgraToYuv, MatchesTheGeneralConversionOnPicturesOfBlocks) {
  struct Case {
    int width;
    int height;
    int stridePadding;  // bytes after each row, as a grab's rows may have
  };
  for (const Case c : {Case{64, 32, 0}, Case{1920, 1080, 0}, Case{322, 18, 24}, Case{2, 2, 4}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " +" << c.stridePadding);
    const int stride = c.width * 4 + c.stridePadding;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * c.height, 0xab);
    std::uint32_t seed = 12345;
    for (int y = 0; y < c.height; y += 2) {
      for (int x = 0; x < c.width; x += 2) {
        seed = seed * 1664525 + 1013904223;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            std::uint8_t* px = &pixels[static_cast<std::size_t>(y + dy) * stride + (x + dx) * 4];
            px[0] = static_cast<std::uint8_t>(seed >> 8);
            px[1] = static_cast<std::uint8_t>(seed >> 16);
            px[2] = static_cast<std::uint8_t>(seed >> 24);
            px[3] = static_cast<std::uint8_t>(dx * 255);  // the fourth byte is never read
          }
        }
      }
    }
    FrameConverter general(PixelLayout::yuv420p, c.width, c.height);
    FrameConverter quick(PixelLayout::yuv420p, c.width, c.height, FrameConverter::SameSize::quick);
    auto expected = general.convert({pixels.data(), stride, c.width, c.height});
    auto converted = quick.convert({pixels.data(), stride, c.width, c.height});
    ASSERT_TRUE(expected);
    ASSERT_TRUE(converted);
    EXPECT_LE(largestDifference(expected.get(), converted.get(), c.width, c.height), 1);
    EXPECT_EQ(converted->colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(converted->color_range, AVCOL_RANGE_MPEG);
  }
}

// Each chroma sample stands for its four pixels: a block of red above blue is their mix, not the
// colour of one row (which would lose thin coloured lines of text every other row).
TEST(BgraToYuv, TakesEachChromaSampleFromItsFourPixels) {
  std::vector<std::uint8_t> pixels(4 * 2 * 4, 0);
  for (int x = 0; x < 4; ++x) {
    pixels[x * 4 + 2] = 255;       // top row red
    pixels[16 + x * 4 + 0] = 255;  // bottom row blue
  }
  FrameConverter quick(PixelLayout::yuv420p, 4, 2, FrameConverter::SameSize::quick);
  auto frame = quick.convert({pixels.data(), 16, 4, 2});
  ASSERT_TRUE(frame);
  // BT.709, limited range: half red and half blue.
  const double kr = 0.2126, kb = 0.0722;
  const double u = 128 + 224.0 * (-kr / (2 * (1 - kb)) * 0.5 + 0.5 * 0.5);
  const double v = 128 + 224.0 * (0.5 * 0.5 - kb / (2 * (1 - kr)) * 0.5);
  EXPECT_NEAR(planeData(frame.get(), 1)[0], u, 1);
  EXPECT_NEAR(planeData(frame.get(), 2)[1], v, 1);
  EXPECT_NEAR(planeData(frame.get(), 0)[0], 16 + 219 * kr, 1);
  EXPECT_NEAR(planeData(frame.get(), 0)[planeStride(frame.get(), 0)], 16 + 219 * kb, 1);
}

// A picture of another size than the movie's goes the general way, scaled to fit.
TEST(BgraToYuv, APictureOfAnotherSizeIsScaledAsBefore) {
  std::vector<std::uint8_t> white(100 * 100 * 4, 255);
  FrameConverter quick(PixelLayout::yuv420p, 200, 100, FrameConverter::SameSize::quick);
  auto frame = quick.convert({white.data(), 400, 100, 100});
  ASSERT_TRUE(frame);
  EXPECT_EQ(planeData(frame.get(), 0)[50 * planeStride(frame.get(), 0) + 10], 16);
  EXPECT_EQ(planeData(frame.get(), 0)[50 * planeStride(frame.get(), 0) + 100], 235);
}

}  // namespace
}  // namespace kovane::native::ffmpeg
