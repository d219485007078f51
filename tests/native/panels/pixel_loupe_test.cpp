// The pixel under the pointer, its neighbourhood, and the colour texts of the loupe and picker.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "panels/PixelLoupe.h"

namespace kovane::native::panels {
namespace {

// A small picture whose pixel (x, y) has blue x, green y and red 7, with the padding byte 0.
struct Picture {
  int width;
  int height;
  std::vector<std::uint8_t> bytes;

  // Each colour tells where its pixel came from, so a wrong offset shows up as a wrong value. This
  // holds up to 256 pixels a side, beyond which the bytes wrap.
  Picture(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(w * h * 4)) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        auto* p = &bytes[static_cast<std::size_t>((y * w + x) * 4)];
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = 7;
        p[3] = 0;
      }
    }
  }
  // The view points into this picture's bytes, so the picture must outlive it. Rows follow each
  // other without padding.
  BgraView view() const { return BgraView{bytes.data(), width, height, static_cast<std::size_t>(width) * 4}; }
};

TEST(PixelLoupeTest, PointsMapToPixelsInsideThePicture) {
  struct Case {
    const char* name;
    Size image;
    Point point;
    Size view;
    PixelCoordinate expected;
  };
  // The point is scaled by image size over view size, cut down to a whole pixel and held inside
  // the picture: 3.9 * 2 = 7.8 gives 7, and 100 of 100 gives 99. With a view size of 0 the divisor
  // is 1, so 0.6 * 100 gives 60.
  const Case cases[] = {
      {"two pixels per point", {100, 80}, {10.4, 3.9}, {50, 40}, {20, 7}},
      {"two pixels per point, halves", {400, 200}, {100.25, 40.75}, {200, 100}, {200, 81}},
      {"left of and above the view", {100, 80}, {-5, -1}, {100, 80}, {0, 0}},
      {"at the far edges", {100, 80}, {100, 80}, {100, 80}, {99, 79}},
      {"a view without size divides by 1", {100, 80}, {0.6, 0.2}, {0, 0}, {60, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pixelCoordinate(static_cast<int>(c.image.width), static_cast<int>(c.image.height), c.point, c.view),
              c.expected);
  }
}

TEST(PixelLoupeTest, TheNeighbourhoodIsClearWhereItLeavesThePicture) {
  const Picture picture(20, 12);
  struct Case {
    const char* name;
    std::int64_t x, y;
    int clearColumnsLeft, clearRowsTop, clearColumnsRight, clearRowsBottom;
  };
  // The grid reaches 7 pixels to each side of the centre. Around (3, 6) the columns start at x -4,
  // so four are clear. The rows run from -1 to 13 in a picture 12 high, so one is clear above and
  // two below.
  const Case cases[] = {
      {"top-left pixel", 0, 0, 7, 7, 0, 0},
      {"bottom-right pixel", 19, 11, 0, 0, 7, 7},
      {"near the left edge", 3, 6, 4, 1, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sample = sampleNeighbourhood(picture.view(), c.x, c.y);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->sample.x, c.x);
    EXPECT_EQ(sample->sample.y, c.y);
    EXPECT_EQ(sample->sample.red, 7);
    EXPECT_EQ(sample->sample.green, c.y);
    EXPECT_EQ(sample->sample.blue, c.x);
    for (int row = 0; row < kLoupeCells; ++row) {
      for (int column = 0; column < kLoupeCells; ++column) {
        const bool clear = column < c.clearColumnsLeft || row < c.clearRowsTop ||
                           column >= kLoupeCells - c.clearColumnsRight || row >= kLoupeCells - c.clearRowsBottom;
        const std::uint32_t cell = sample->cells[static_cast<std::size_t>(row * kLoupeCells + column)];
        if (clear) {
          // The alpha is 0 here as well, which tells a cell outside the picture from a black pixel
          // inside it.
          EXPECT_EQ(cell, 0u) << row << "," << column;
        } else {
          // Opaque, whatever the padding byte held.
          EXPECT_EQ(cell >> 24, 0xFFu) << row << "," << column;
          // The low byte is blue, which holds the x of the source pixel, so this proves that each
          // column comes from the right place.
          EXPECT_EQ(cell & 0xFF, static_cast<std::uint32_t>(c.x - 7 + column));
        }
      }
    }
  }
  // One past the last column, and a row above the first, give no sample. Unlike pixelCoordinate,
  // this does not move them inside.
  EXPECT_FALSE(sampleNeighbourhood(picture.view(), 20, 0).has_value());
  EXPECT_FALSE(sampleNeighbourhood(picture.view(), 0, -1).has_value());
}

TEST(PixelLoupeTest, LuminanceAndContrastFollowTheSrgbFormula) {
  EXPECT_DOUBLE_EQ(relativeLuminance(255, 255, 255), 1.0);
  EXPECT_DOUBLE_EQ(relativeLuminance(0, 0, 0), 0.0);
  // 10 takes the linear branch, 11 the power branch.
  EXPECT_DOUBLE_EQ(relativeLuminance(10, 0, 0), 0.2126 * (10 / 255.0) / 12.92);
  // The expected value is written out as a rounded number, so the comparison needs a tolerance.
  EXPECT_NEAR(relativeLuminance(11, 0, 0), 0.2126 * 0.0033465, 1e-7);

  const PixelSample white{0, 0, 255, 255, 255};
  const PixelSample black{0, 0, 0, 0, 0};
  const PixelSample green{0, 0, 0x15, 0x8A, 0x00};
  struct Case {
    PixelSample candidate;
    PixelSample reference;
    const char* expected;
  };
  // Swapping the two colours keeps the ratio, and the text names the reference. Black against
  // white is 1.05 / 0.05 = 21, the highest ratio there is. Ratios are cut to two places, so the
  // number shown agrees with its grade.
  const Case cases[] = {
      {black, white, "21.00:1 AAA against #FFFFFF"},
      // 4.4994 would round to 4.50, a grade the ratio does not have.
      {green, white, "4.49:1 AA large against #FFFFFF"},
      {white, green, "4.49:1 AA large against #158A00"},
      {green, green, "1.00:1 Fail against #158A00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(contrastDescription(c.candidate, c.reference), c.expected);
  }
}

TEST(PixelLoupeTest, TheLoupeSitsBesideThePointerAndInsideTheView) {
  const Rect bounds{0, 0, 1440, 900};
  struct Case {
    const char* name;
    int labels;
    Point pointer;
    Rect expected;
  };
  // The loupe sits 22 right of and below the pointer, and a second label row adds 22 to its
  // height. Each axis flips by itself when there is no room: 1340 + 22 + 280 passes 1440, so x
  // becomes 1340 - 22 - 280 = 1038 while y stays at 122.
  const Case cases[] = {
      {"room on both sides", 1, {100, 100}, {122, 122, 280, 146}},
      {"two label rows", 2, {100, 100}, {122, 122, 280, 168}},
      {"near the right edge", 1, {1340, 100}, {1340 - 302, 122, 280, 146}},
      {"near the bottom", 1, {100, 800}, {122, 800 - 22 - 146, 280, 146}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect got = loupeFrame(c.labels, c.pointer, bounds);
    EXPECT_EQ(got, c.expected);
  }
  // Both flips in a view too small for either: held 4 inside the left and top edges.
  EXPECT_EQ(loupeFrame(1, {10, 10}, {0, 0, 200, 100}), (Rect{4, 4, 280, 146}));
}

TEST(PixelLoupeTest, LabelsAndHexTexts) {
  // The first row joins position and colour with three spaces. Extra texts follow unchanged, one
  // row each.
  EXPECT_EQ(loupeLabels({5, 9, 0, 0, 0}, {}), std::vector<std::string>{"5, 9   #000000"});
  EXPECT_EQ(loupeLabels({812, 433, 255, 128, 0}, {"x"}), (std::vector<std::string>{"812, 433   #FF8000", "x"}));
  // Each channel takes two capital digits, so 10 is written 0A and the text keeps its length.
  EXPECT_EQ(hexText(10, 11, 255), "#0A0BFF");
}

}  // namespace
}  // namespace kovane::native::panels
