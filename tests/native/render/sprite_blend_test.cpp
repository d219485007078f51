/*
 * Draws sprites of one colour onto small frames and reads single pixels back, in 4:2:0 planes with
 * and without alpha and in packed BGRA. The expected YUV values come from toYuv itself, so the
 * tests check placing and mixing, not the colour conversion.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/Images.h"
#include "render/YuvColor.h"

namespace kovane::native::render {
namespace {

// A 4:2:0 frame of one colour, with its planes kept alive by the test.
struct YuvFrame {
  // The image points into this object's own vectors, so a copy would still draw into the
  // original's planes. The sizes of v and a rely on u and y being declared before them.
  YuvFrame(int w, int h, YuvSample c, bool alpha = false)
      : y(static_cast<std::size_t>(w) * h, c.y),
        u(static_cast<std::size_t>(w / 2) * (h / 2), c.u),
        v(u.size(), c.v),
        a(alpha ? y.size() : 0, 0) {
    image.width = w;
    image.height = h;
    image.planes[0] = y.data();
    image.planes[1] = u.data();
    image.planes[2] = v.data();
    image.strides[0] = w;
    image.strides[1] = image.strides[2] = w / 2;
    if (alpha) {
      image.planes[3] = a.data();
      image.strides[3] = w;
      image.hasAlpha = true;
    }
  }
  // Here px is the row; four neighbouring pixels share one chroma sample.
  YuvSample at(int x, int px) const {
    return {y[static_cast<std::size_t>(px) * image.width + x], u[(px / 2) * (image.width / 2) + x / 2],
            v[(px / 2) * (image.width / 2) + x / 2]};
  }
  std::vector<std::uint8_t> y, u, v, a;
  YuvImage image;
};

Sprite solid(int w, int h, std::uint32_t argb, int x = 0, int y = 0) {
  return Sprite{w, h, x, y, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb)};
}

TEST(SpriteBlend, OpaqueAndHalfCoverOnYuv) {
  const YuvSample black = toYuv(YuvMatrix::bt709, false, 0, 0, 0);
  const YuvSample red = toYuv(YuvMatrix::bt709, false, 1, 0, 0);
  YuvFrame frame(16, 16, black);
  blendSprite(frame.image, solid(4, 4, 0xffff0000, 2, 2), 0, 0);
  EXPECT_EQ(frame.at(3, 3).y, red.y);
  EXPECT_EQ(frame.at(3, 3).v, red.v);
  EXPECT_EQ(frame.at(8, 8).y, black.y);
  // Half opacity lands halfway between the two.
  blendSprite(frame.image, solid(2, 2, 0xffff0000), 8, 8, 0.5);
  EXPECT_NEAR(frame.at(8, 8).y, (red.y + black.y) / 2.0, 1);
  // A sprite hanging over the frame's edge is cut there.
  blendSprite(frame.image, solid(8, 8, 0xffff0000, 12, -4), 0, 0);
  // The sprite spans columns 12 to 19 and rows -4 to 3, of which columns 12 to 15 and rows 0 to 3
  // are inside.
  EXPECT_EQ(frame.at(15, 0).y, red.y);
}

TEST(SpriteBlend, TransparentCanvasTakesTheSpritesCoverage) {
  YuvFrame frame(4, 4, toYuv(YuvMatrix::bt709, false, 0, 0, 0), true);
  blendSprite(frame.image, solid(2, 2, 0x80800000), 0, 0);  // red at half alpha, premultiplied
  EXPECT_NEAR(frame.a[0], 128, 1);
  EXPECT_EQ(frame.a[2], 0);
  // The empty canvas adds no black: luma is that of full red, and only the alpha plane holds the
  // half cover.
  EXPECT_NEAR(frame.at(0, 0).y, toYuv(YuvMatrix::bt709, false, 1, 0, 0).y, 2);
}

TEST(SpriteBlend, BgraFrames) {
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
  const BgraImage frame{pixels.data(), 4, 4, 16};
  blendSprite(frame, solid(1, 1, 0xff0000ff), 1, 1);
  EXPECT_EQ(pixels[(1 * 4 + 1) * 4 + 0], 255);  // blue
  EXPECT_EQ(pixels[(1 * 4 + 1) * 4 + 2], 0);
}

}  // namespace
}  // namespace kovane::native::render
