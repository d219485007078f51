#include <gtest/gtest.h>

#include <vector>

#include "platform/draw/KeystrokeRenderer.h"

namespace kovane::native {
namespace {

TEST(KeystrokeRenderer, PlatesStackUpFromNearTheBottom) {
  KeystrokeRenderer renderer;
  auto plate = renderer.labelImage("Ctrl C", 1080, 1920);
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->height, 89);  // font 41.04 px
  auto small = renderer.labelImage("Ctrl C", 300, 1920);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->height, 39);  // font stays at 18 px

  const Rect rect{0, 0, 1920, 1080};
  const auto placed = renderer.layout({{"old", 1}, {"new", 0.5}}, rect, 1080);
  ASSERT_EQ(placed.size(), 2u);
  // The newest plate's bottom edge lies 75.6 px above the rectangle's bottom.
  EXPECT_EQ(placed[0].y + placed[0].plate->height, 1080 - 76);
  EXPECT_EQ(placed[0].opacity, 0.5);
  // The next one 12.96 px above the top of the lowest.
  EXPECT_NEAR(placed[0].y - (placed[1].y + placed[1].plate->height), 12.96, 0.6);
}

TEST(KeystrokeRenderer, DrawsOverABgraFrameAndBoundsItsCache) {
  const int w = 640, h = 360;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 255);
  const render::BgraImage frame{pixels.data(), w, h, w * 4};
  KeystrokeRenderer renderer;
  renderer.render({{"Ctrl C", 1}}, frame, Rect{0, 0, w, h});
  // Inside the plate at the bottom centre the white frame is darkened.
  const auto* px = pixels.data() + (static_cast<std::size_t>(h - 30) * w + w / 2 - 30) * 4;
  EXPECT_LT(px[0], 128);
  const auto* top = pixels.data() + (static_cast<std::size_t>(20) * w + w / 2) * 4;
  EXPECT_EQ(top[0], 255);

  for (int i = 0; i < 66; ++i) renderer.labelImage("key " + std::to_string(i), 1080, 1920);
  EXPECT_LE(renderer.cachedPlates(), 65u);
}

TEST(KeystrokeRenderer, ALongLabelIsDrawnOnlyAsWideAsTheFrame) {
  KeystrokeRenderer renderer;
  auto plate = renderer.labelImage(std::string(20000, 'W'), 1080, 1920);
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->width, 1920);
  EXPECT_GT(plate->x, 0);
}

}  // namespace
}  // namespace kovane::native
