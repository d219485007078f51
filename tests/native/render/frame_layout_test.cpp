/*
 * Checks the geometry of an exported frame as plain numbers: canvas size and content placement,
 * corner radius, crop rectangles and picture fitting, along with the parsing of hex colours.
 * Nothing is drawn; the tests pass literal inputs and compare the returned values. Canvas, content
 * and crop sides come out even here, and NaN or out-of-range geometry yields a usable result
 * instead of an error.
 */
#include <gtest/gtest.h>

#include "render/FrameLayout.h"

namespace kovane::native::render {
namespace {

ExportFrame look(double padding, std::optional<double> aspect = {}, std::optional<FrameDevice> device = {}) {
  ExportFrame f;
  f.padding = padding;
  f.aspect = aspect;
  f.device = device;
  return f;
}

TEST(FrameLayout, WorkedLayouts) {
  struct Case {
    const char* name;
    double w, h;
    ExportFrame frame;
    FrameLayout layout;
  };
  // Padding is a share of the shorter side: 0.08 * 1080 gives 86 per side, so 1920 becomes 2092. A
  // device adds its border, so the phone's offset is 86 + 49 = 135. A canvas over 4096 shrinks
  // with its content: 4272 x 2592 becomes 4096 x 2484.
  const Case cases[] = {
      {"padding 0.08", 1920, 1080, look(0.08), {2092, 1252, {86, 86, 1920, 1080}, 0}},
      {"square canvas", 1920, 1080, look(0.08, 1.0), {2092, 2092, {86, 506, 1920, 1080}, 0}},
      {"phone", 1920, 1080, look(0.08, {}, FrameDevice::phone), {2190, 1350, {135, 135, 1920, 1080}, 49}},
      {"scaled to 4096", 3840, 2160, look(0.1), {4096, 2484, {208, 207, 3680, 2070}, 0}},
      {"tall aspect", 1920, 1080, look(0, 0.5625), {1920, 3412, {0, 1166, 1920, 1080}, 0}},
      {"odd sides become even", 1921, 1081, look(0), {1920, 1080, {0, 0, 1920, 1080}, 0}},
      {"padding above 0.25 counts as 0.25", 1920, 1080, look(0.3), {2460, 1620, {270, 270, 1920, 1080}, 0}},
      {"a 1 x 1 source", 1, 1, look(0), {2, 2, {0, 0, 2, 2}, 0}},
      {"tablet", 1080, 1920, look(0.1, {}, FrameDevice::tablet), {1404, 2244, {162, 162, 1080, 1920}, 54}},
      {"the content's own aspect changes nothing",
       1920,
       1080,
       look(0, 1920.0 / 1080),
       {1920, 1080, {0, 0, 1920, 1080}, 0}},
      {"NaN padding and aspect are ignored",
       1920,
       1080,
       look(std::nan(""), std::nan("")),
       {1920, 1080, {0, 0, 1920, 1080}, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frameLayout(c.w, c.h, c.frame), c.layout);
  }
}

TEST(FrameLayout, CornerRadius) {
  ExportFrame f = look(0);
  f.radius = 0.25;
  EXPECT_EQ(frameCornerRadius(f, {0, 0, 1920, 1080}), 270);
  f.radius = -1;
  EXPECT_EQ(frameCornerRadius(f, {0, 0, 1920, 1080}), 0);
  // A device brings its own radius, so the -1 still set above has no effect.
  f.device = FrameDevice::phone;
  EXPECT_NEAR(frameCornerRadius(f, {0, 0, 1920, 1080}), 97.2, 1e-9);
}

TEST(ColourStrings, OnlyHashAndSixHexDigits) {
  EXPECT_EQ(parseHexColor("#ff0000"), (RgbColor{1, 0, 0}));
  EXPECT_EQ(parseHexColor("#00FF80"), (RgbColor{0, 1, 128 / 255.0}));
  for (const char* bad : {"#fff00", "ff0000", "#ff000g", "#ff00000", "", "#"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseHexColor(bad));
  }
}

TEST(CropPixels, EvenSidesInsideTheFrame) {
  EXPECT_EQ(cropPixelRect({0, 0, 1, 1}, 1919, 1080), (Rect{0, 0, 1918, 1080}));
  EXPECT_EQ(cropPixelRect({0.5, 0.5, 0, 0}, 1920, 1080), (Rect{960, 540, 2, 2}));
  // A crop outside the frame is moved, not trimmed: x goes from -0.2 to 0 with the width still
  // 960, and y from 2 to 0.5.
  EXPECT_EQ(cropPixelRect({-0.2, 2, 0.5, 0.5}, 1920, 1080), (Rect{0, 540, 960, 540}));
  EXPECT_EQ(cropPixelRect({std::nan(""), 0, 0.5, 0.5}, 100, 100), (Rect{0, 0, 50, 50}));
  // Larger than the frame: the frame's own even size.
  EXPECT_EQ(cropPixelRect({-1, 0, 5, 1e300}, 1919, 1081), (Rect{0, 0, 1918, 1080}));
}

TEST(PictureFitting, SizesAndPlaces) {
  // Fit takes the smaller scale, 0.5, and fill the larger, 2, which leaves 1500 overhanging above
  // and below.
  EXPECT_EQ(fittedRect(FrameImageFit::fit, 1000, 2000, 2000, 1000), (Rect{750, 0, 500, 1000}));
  EXPECT_EQ(fittedRect(FrameImageFit::fill, 1000, 2000, 2000, 1000), (Rect{0, -1500, 2000, 4000}));
  // 4000 * 1000 / 3000 is 1333.3, rounded up.
  EXPECT_EQ(thumbnailMaxPixelSize(FrameImageFit::fit, 4000, 3000, 2000, 1000), 1334);
  EXPECT_EQ(thumbnailMaxPixelSize(FrameImageFit::fill, 4000, 3000, 2000, 1000), 2000);
  // Covering would need 2000, but the source's own 100 is the limit.
  EXPECT_EQ(thumbnailMaxPixelSize(FrameImageFit::fill, 100, 100, 2000, 1000), 100);
  EXPECT_EQ(thumbnailMaxPixelSize(FrameImageFit::fill, 0, 100, 2000, 1000), 8192);
}

}  // namespace
}  // namespace kovane::native::render
