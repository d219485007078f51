#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ffmpeg/FrameScaling.h"

namespace kovane::native::ffmpeg {
namespace {

// Fills every visible sample of plane i with `value` + i, so planes that overlap show.
void fill(const render::YuvImage& image, std::uint8_t value) {
  for (int plane = 0; plane < (image.hasAlpha ? 4 : 3); ++plane) {
    const bool chroma = plane == 1 || plane == 2;
    const int width = chroma ? (image.width + 1) / 2 : image.width;
    const int height = chroma ? (image.height + 1) / 2 : image.height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        image.planes[plane][static_cast<std::ptrdiff_t>(y) * image.strides[plane] + x] =
            static_cast<std::uint8_t>(value + plane);
    }
  }
}

bool holds(const render::YuvImage& image, std::uint8_t value) {
  for (int plane = 0; plane < (image.hasAlpha ? 4 : 3); ++plane) {
    const bool chroma = plane == 1 || plane == 2;
    const int width = chroma ? (image.width + 1) / 2 : image.width;
    const int height = chroma ? (image.height + 1) / 2 : image.height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (image.planes[plane][static_cast<std::ptrdiff_t>(y) * image.strides[plane] + x] != value + plane)
          return false;
      }
    }
  }
  return true;
}

// Frames held at once never share planes, whatever the size; their planes survive the pool.
TEST(PicturePool, FramesHeldTogetherAreApartAndOutliveThePool) {
  struct Case {
    int width, height;
    bool alpha;
  };
  for (const Case c : {Case{2, 2, false}, Case{1919, 1079, false}, Case{321, 181, true}, Case{1920, 1080, true}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.alpha ? " with alpha" : ""));
    std::vector<std::shared_ptr<Picture>> held;
    {
      PicturePool pool(c.width, c.height, c.alpha);
      for (int i = 0; i < 3; ++i) {
        held.push_back(pool.get());
        ASSERT_NE(held.back(), nullptr);
        const auto view = held.back()->view();
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.height, c.height);
        EXPECT_EQ(view.hasAlpha, c.alpha);
        fill(view, static_cast<std::uint8_t>(10 + i));
      }
      // A returned frame's planes are handed out again; the held ones are left alone.
      held.pop_back();
      fill(pool.get()->view(), 200);
    }
    EXPECT_TRUE(holds(held[0]->view(), 10));
    EXPECT_TRUE(holds(held[1]->view(), 11));
  }
}

}  // namespace
}  // namespace kovane::native::ffmpeg
