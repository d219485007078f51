// Sizes, places and timing of the recording effects, and the shared stroke list.
#include <gtest/gtest.h>

#include <cmath>

#include "capture/AnnotationStore.h"
#include "capture/EffectsGeometry.h"

namespace kovane::native {
namespace {

// Checks the numbers behind the drawn effects without drawing a frame. Screen points go through a
// mapping to frame pixels, and those pixels are what click rings, highlight and lens are placed
// by. The ring tests pass the clock in as a number, so ages are exact and nothing sleeps; one
// ClickRings object carries button state and live rings from one observe call to the next, which
// makes the order of calls matter. The last test follows a stroke list whose version counts real
// changes.
TEST(EffectsGeometry, ScreenPointsMapOntoFramePixels) {
  struct Case {
    const char* name;
    std::optional<Rect> area;
    ScreenPoint point;
    double scale;
    std::optional<PixelPoint> pixel;
    std::optional<PixelPoint> pointer;
  };
  const Case cases[] = {
      {"same size", Rect{100, 50, 640, 360}, {420, 230}, 1.0, PixelPoint{320, 180}, PixelPoint{320, 180}},
      {"frame twice the area", Rect{0, 0, 320, 180}, {160, 90}, 2.0, PixelPoint{320, 180}, PixelPoint{320, 180}},
      // A square area sits between bars, as its picture does: 360 x 360 from x = 140.
      {"square between bars", Rect{0, 0, 180, 180}, {90, 90}, 2.0, PixelPoint{320, 180}, PixelPoint{320, 180}},
      {"square's left edge", Rect{0, 0, 180, 180}, {0, 45}, 2.0, PixelPoint{140, 90}, PixelPoint{140, 90}},
      {"edge is inside", Rect{0, 0, 640, 360}, {640, 360}, 1.0, PixelPoint{640, 360}, PixelPoint{640, 360}},
      {"outside maps but is no pointer", Rect{0, 0, 640, 360}, {-10, 20}, 1.0, PixelPoint{-10, 20}, std::nullopt},
      {"in a bar is no pointer", Rect{0, 0, 180, 180}, {-10, 45}, 2.0, PixelPoint{120, 90}, std::nullopt},
      {"no area", std::nullopt, {1, 1}, 1.0, std::nullopt, std::nullopt},
      {"empty area", Rect{0, 0, 0, 360}, {0, 0}, 1.0, std::nullopt, std::nullopt},
      {"not a number", Rect{0, 0, 640, 360}, {NAN, 3}, 1.0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame is 640 x 360 in each case. The smaller of the two side ratios is the scale: for
    // the 180 x 180 area, 360 / 180 = 2 wins over 640 / 180, which leaves (640 - 360) / 2 = 140
    // pixels of bar on each side. A missing or empty area reports scale 1.
    const FrameMapping mapping{c.area, 640, 360};
    EXPECT_DOUBLE_EQ(mapping.scale(), c.scale);
    EXPECT_EQ(mapping.pixel(c.point), c.pixel);
    // Unlike pixel, pointer also demands that the point lies within the area, edges included. With
    // the square area, x = -10 still maps to 140 - 20 = 120, a pixel of the frame, yet gives no
    // pointer.
    EXPECT_EQ(mapping.pointer(c.point), c.pointer);
  }
}

TEST(EffectsGeometry, AClickRingGrowsAndFadesOverHalfASecond) {
  ClickRings clicks;
  const PixelPoint at{50, 60};
  // The ring's age counts from this press. At age 0 its radius is 0.35 * 42 = 14.7, doubled below
  // by the scale of 2.
  clicks.observe(true, at, true, 10.0);
  auto rings = clicks.rings(10.0, 2.0);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_NEAR(rings[0].radius, 14.7 * 2, 1e-9);
  EXPECT_NEAR(rings[0].alpha, 0.9, 1e-9);
  EXPECT_NEAR(rings[0].width, 7.0, 1e-9);
  EXPECT_EQ(rings[0].center, at);

  // Half-way: v = 0.5, radius ((1 - 0.125) * 0.65 + 0.35) * 42.
  clicks.observe(true, at, true, 10.25);
  // The button is still held from 10.0, so the second observe adds no ring and the first goes on
  // ageing.
  rings = clicks.rings(10.25, 1.0);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_NEAR(rings[0].radius, (0.875 * 0.65 + 0.35) * 42, 1e-9);
  EXPECT_NEAR(rings[0].alpha, 0.45, 1e-9);

  // Age 0.5 is the last moment a ring is returned, at its full radius of 42; a hundredth of a
  // second later it is gone.
  clicks.observe(false, at, true, 10.5);
  ASSERT_EQ(clicks.rings(10.5, 1.0).size(), 1u);
  EXPECT_NEAR(clicks.rings(10.5, 1.0)[0].radius, 42, 1e-9);
  clicks.observe(false, at, true, 10.51);
  EXPECT_TRUE(clicks.rings(10.51, 1.0).empty());
}

TEST(EffectsGeometry, OnlyANewPressInsideTheFrameAddsARing) {
  struct Step {
    bool pressed;
    bool inside;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool drawClicks;
    std::size_t rings;
  };
  const Case cases[] = {
      {"held across frames is one press", {{true, true}, {true, true}, {true, true}}, true, 1},
      {"release and press again", {{true, true}, {false, true}, {true, true}}, true, 2},
      {"pressed outside, released outside, back inside", {{true, false}, {false, false}, {false, true}}, true, 0},
      {"pressed outside, dragged in", {{true, false}, {true, true}}, true, 0},
      {"clicks not drawn", {{true, true}, {false, true}, {true, true}}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClickRings clicks;
    double now = 1.0;
    for (const auto& s : c.steps) {
      // A missing position stands for a pointer outside the frame. The press is remembered all the
      // same, so dragging in with the button down is not taken for a new press.
      clicks.observe(s.pressed, s.inside ? std::optional(PixelPoint{5, 5}) : std::nullopt, c.drawClicks, now);
      // Three steps span 0.1 s, well within a ring's half second, so the count is of presses and
      // no ring has expired.
      now += 0.05;
    }
    EXPECT_EQ(clicks.clicks().size(), c.rings);
  }
}

TEST(EffectsGeometry, RingOpacityPeaksOnItsCircle) {
  const RingShape ring{{0, 0}, 20, 4, 0.8};
  struct Case {
    double distance;
    double opacity;
  };
  // Opacity falls in a straight line to zero one width either side of the radius: at 18 it is 0.8
  // * (1 - 2 / 4) = 0.4. With radius 2 and width 4 the inner slope is cut short at the centre, so
  // distance 1 gives 1 / 2.
  for (const auto& c :
       {Case{0, 0}, Case{16, 0}, Case{18, 0.4}, Case{20, 0.8}, Case{22, 0.4}, Case{24, 0}, Case{30, 0}}) {
    SCOPED_TRACE(c.distance);
    EXPECT_NEAR(ring.opacityAt(c.distance), c.opacity, 1e-9);
  }
  // A ring narrower than its width rises from the centre.
  EXPECT_NEAR((RingShape{{0, 0}, 2, 4, 1.0}).opacityAt(1), 0.5, 1e-9);
}

TEST(EffectsGeometry, HighlightAndLensSizes) {
  const auto calm = highlightAt({10, 10}, 2.0, false);
  EXPECT_DOUBLE_EQ(calm.outerRadius, 68);
  EXPECT_DOUBLE_EQ(calm.innerRadius, 0.55 * 68);
  EXPECT_DOUBLE_EQ(calm.alpha, 0.32);
  EXPECT_DOUBLE_EQ(highlightAt({10, 10}, 1.0, true).alpha, 0.45);

  struct Case {
    double requested;
    double zoom;
  };
  // Zoom is held between 1.5 and 3: 1.0 is raised, 5.0 is lowered, and a value that is not a
  // number becomes the lower bound.
  for (const auto& c : {Case{1.0, 1.5}, Case{2.0, 2.0}, Case{5.0, 3.0}, Case{NAN, 1.5}}) {
    SCOPED_TRACE(c.requested);
    EXPECT_DOUBLE_EQ(lensAt({0, 0}, 1.0, c.requested).zoom, c.zoom);
  }
  const auto lens = lensAt({30, 40}, 2.0, 2.0);
  EXPECT_DOUBLE_EQ(lens.radius, 220);
  EXPECT_DOUBLE_EQ(lens.squareHalf, 228);
  EXPECT_DOUBLE_EQ(lens.border.radius, 223);
  EXPECT_DOUBLE_EQ(lens.border.width, 5);
  EXPECT_DOUBLE_EQ(lens.border.alpha, 0.95);
}

TEST(AnnotationStore, EveryChangeMovesTheVersionAndNoChangeLeavesIt) {
  AnnotationStore store;
  store.addPoint({1, 1});
  store.undo();
  store.clear();
  // With no strokes, adding a point, undoing and clearing have nothing to act on, so the version
  // stays at 0.
  EXPECT_EQ(store.snapshot().second, 0);
  EXPECT_TRUE(store.snapshot().first.empty());

  const StrokeColor red{1, 0, 0, 1};
  store.beginStroke({1, 2}, red, 4);
  store.addPoint({3, 4});
  store.beginStroke({5, 6}, red, 2);
  auto [strokes, version] = store.snapshot();
  // Two strokes begun and one point added make three changes. The point joined the stroke that was
  // newest at that moment.
  EXPECT_EQ(version, 3);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0], (AnnotationStore::Stroke{{{1, 2}, {3, 4}}, red, 4}));

  store.undo();
  EXPECT_EQ(store.snapshot().first.size(), 1u);
  store.clear();
  store.clear();
  // Undo makes 4 and the first clear 5; the second clear finds an empty list and does not count.
  EXPECT_EQ(store.snapshot().second, 5);
}

}  // namespace
}  // namespace kovane::native
