// The area selection's rectangle arithmetic.
#include <gtest/gtest.h>

#include <optional>

#include "panels/AreaGeometry.h"

namespace kovane::native::panels {
namespace {

// Starts at 0, 0 with y growing downwards, so the far edges that act as limits below are x = 1440
// and y = 900.
constexpr Rect kDisplay{0, 0, 1440, 900};

void expectRect(const Rect& actual, const Rect& expected) {
  EXPECT_DOUBLE_EQ(actual.x, expected.x);
  EXPECT_DOUBLE_EQ(actual.y, expected.y);
  EXPECT_DOUBLE_EQ(actual.width, expected.width);
  EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

TEST(AreaGeometryTest, DragsFollowThePointerWithinTheDisplayAndTheRatio) {
  const auto r16x9 = aspectRatio(AspectRatioOption::ratio16x9);
  struct Case {
    const char* name;
    Point anchor;
    Point pointer;
    std::optional<double> ratio;
    Rect expected;
  };
  // With a ratio, the direction that gives the larger rectangle leads: 160 across and 10 down
  // makes 160 by 90. The room left on the display then caps it, so 50 points to the right edge
  // give a height of 50 × 9 ÷ 16 = 28.125.
  const Case cases[] = {
      {"pointer on the anchor", {100, 100}, {100, 100}, std::nullopt, {100, 100, 0, 0}},
      {"free drag up and left", {100, 100}, {40, 30}, std::nullopt, {40, 30, 60, 70}},
      {"leaves the display", {1400, 850}, {1600, 1000}, std::nullopt, {1400, 850, 40, 50}},
      {"16:9 mostly across", {100, 100}, {260, 110}, r16x9, {100, 100, 160, 90}},
      {"16:9 mostly down", {100, 100}, {110, 190}, r16x9, {100, 100, 160, 90}},
      {"16:9 near the right edge", {1390, 100}, {1900, 110}, r16x9, {1390, 100, 50, 28.125}},
      {"1:1 without height", {100, 100}, {150, 100}, aspectRatio(AspectRatioOption::ratio1x1), {100, 100, 50, 50}},
      {"16:9 short of room below", {100, 850}, {900, 860}, r16x9, {100, 850, 50 * 16.0 / 9.0, 50}},
      {"a ratio of 0 is free", {10, 10}, {20, 50}, 0.0, {10, 10, 10, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRect(rectFromDrag(c.anchor, c.pointer, c.ratio, kDisplay), c.expected);
  }
}

// A dragged side may cross the opposite one, which stays put: with the left edge at 100 and the
// pointer at 50, the result spans 50 to 100. In the 9:16 case the right edge stays at 800 and the
// height of 900 caps the width at 506.25.
TEST(AreaGeometryTest, HandlesResizeFromTheOppositeSide) {
  const Rect s{100, 100, 200, 100};
  struct Case {
    const char* name;
    SelectionHandle handle;
    Point pointer;
    std::optional<double> ratio;
    Rect expected;
  };
  const Case cases[] = {
      {"right edge outward", SelectionHandle::right, {400, 0}, std::nullopt, {100, 100, 300, 100}},
      {"right edge past the left edge", SelectionHandle::right, {50, 0}, std::nullopt, {50, 100, 50, 100}},
      {"top edge up", SelectionHandle::top, {0, 20}, std::nullopt, {100, 20, 200, 180}},
      {"bottom edge beyond the display", SelectionHandle::bottom, {0, 5000}, std::nullopt, {100, 100, 200, 800}},
      {"corner across its anchor", SelectionHandle::bottomRight, {50, 60}, std::nullopt, {50, 60, 50, 40}},
      {"top-left corner", SelectionHandle::topLeft, {90, 80}, std::nullopt, {90, 80, 210, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect got = isCorner(c.handle) ? resizeFromCorner(s, c.handle, c.pointer, c.ratio, kDisplay)
                                        : resizeFromEdge(s, c.handle, c.pointer, c.ratio, kDisplay);
    expectRect(got, c.expected);
  }
  // An edge drag that would be taller than the display keeps the display's height.
  expectRect(resizeFromEdge({600, 100, 200, 100}, SelectionHandle::left, {-2000, 0},
                            aspectRatio(AspectRatioOption::ratio9x16), kDisplay),
             {800 - 900 * 0.5625, 0, 900 * 0.5625, 900});
  // A 16:9 edge drag keeps the old middle where it fits.
  expectRect(resizeFromEdge(s, SelectionHandle::right, {260, 0}, 16.0 / 9.0, kDisplay), {100, 105, 160, 90});
}

TEST(AreaGeometryTest, MovingKeepsTheSizeAndStaysOnTheDisplay) {
  const Rect s{100, 100, 200, 100};
  expectRect(moveSelection(s, {150, 150}, {170, 140}, kDisplay), {120, 90, 200, 100});
  // Each axis stops on its own: x ends at 1440 - 200 = 1240 and y at 0, with the size untouched.
  expectRect(moveSelection(s, {150, 150}, {5000, -300}, kDisplay), {1240, 0, 200, 100});
}

TEST(AreaGeometryTest, FittingARatioCentresTheLargestRectangleInside) {
  // The height of 100 is the tighter side, so the square is 100 wide and starts at 250 - 50 = 200.
  expectRect(fitAspect(1.0, {100, 100, 300, 100}, kDisplay), {200, 100, 100, 100});
  expectRect(fitAspect(std::nullopt, {100, 100, 300, 100}, kDisplay), {100, 100, 300, 100});
  // A rectangle without width has no shape to fit and comes back as it is.
  expectRect(fitAspect(16.0 / 9.0, {0, 0, 0, 50}, kDisplay), {0, 0, 0, 50});
  // Pushed back inside when the centred rectangle would leave the display.
  expectRect(fitAspect(0.5, {1400, 0, 40, 900}, kDisplay), {1400, 410, 40, 80});
}

TEST(AreaGeometryTest, TheFirstHandleInOrderWinsTheHitTest) {
  // Several handles of so small a rectangle lie within 8 of the point, so the result depends on
  // the order in which they are tried.
  EXPECT_EQ(hitTestHandle({105, 104}, {100, 100, 10, 10}, 8), SelectionHandle::topLeft);
  EXPECT_EQ(hitTestHandle({300, 150}, {100, 100, 200, 100}, 8), SelectionHandle::right);
  EXPECT_EQ(hitTestHandle({207, 192}, {100, 100, 200, 100}, 8), SelectionHandle::bottom);
  // A square tolerance: 8 on both axes is in, 8.5 is out.
  EXPECT_EQ(hitTestHandle({108, 108}, {100, 100, 200, 100}, 8), SelectionHandle::topLeft);
  EXPECT_EQ(hitTestHandle({108.5, 100}, {100, 100, 200, 100}, 8), std::nullopt);
}

TEST(AreaGeometryTest, SizesInPixelsAndTheConfirmedRectangleAreWholeNumbers) {
  EXPECT_EQ(pixelSize({0, 0, 100.25, 50.25}, 2), (PixelSize{201, 101}));
  // Position and size are rounded apart: 99.5 becomes 100, although the rounded edges 11 and 110
  // lie only 99 apart.
  expectRect(resultRect({10.5, 20.4, 99.5, 50.5}, kDisplay), {11, 20, 100, 51});
  expectRect(resultRect({1400.2, 10, 80, 10}, kDisplay), {1400, 10, 40, 10});
  // A corner outside is moved to the display's edge with the size kept, whereas the case above is
  // cut to the 40 points left.
  expectRect(resultRect({-3, -3, 10, 10}, kDisplay), {0, 0, 10, 10});
}

TEST(AreaGeometryTest, TypedSizesAreReadStrictly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // At most one sign, then nothing but digits; a number too large for 64 bits is refused, not
  // clamped. 0 and -5 are read as they stand, and applyTypedSize raises them to one pixel.
  const Case cases[] = {
      {"40", 40},
      {"+12", 12},
      {"-5", -5},
      {"0", 0},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1 2", std::nullopt},
      {"+-3", std::nullopt},
      {"+", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseTypedSize(c.text), c.value);
  }
}

TEST(AreaGeometryTest, ATypedSizeKeepsTheLeftAndBottomEdges) {
  const Rect s{100, 100, 200, 100};
  struct Case {
    const char* name;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    double scale;
    std::optional<double> ratio;
    Rect expected;
  };
  // Typed numbers are pixels and are divided by the scale: 100 at two pixels a point is 50 points.
  // The bottom edge at 200 stays, so a height of 40 starts at y = 160. A width of 5000 is cut to
  // 1440, which moves x to 0. With a ratio of 1 the square is centred in the typed span from 100
  // to 500, at x = 250.
  const Case cases[] = {
      {"both at one pixel a point", 50, 40, 1, std::nullopt, {100, 160, 50, 40}},
      {"only the width, at two pixels a point", 100, std::nullopt, 2, std::nullopt, {100, 100, 50, 100}},
      {"0 and -5 give one pixel", 0, -5, 1, std::nullopt, {100, 199, 1, 1}},
      {"larger than the display is cut to it", 5000, 50, 1, std::nullopt, {0, 150, 1440, 50}},
      {"a ratio fits inside the typed size", 400, 100, 1, 1.0, {250, 100, 100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRect(applyTypedSize(s, c.width, c.height, c.scale, c.ratio, kDisplay), c.expected);
  }
}

}  // namespace
}  // namespace kovane::native::panels
