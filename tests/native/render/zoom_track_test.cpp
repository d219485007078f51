/*
 * Checks which crop rectangle a zoom shows at a given output time. A ZoomTrack is built from zooms
 * in source time and a TimeMap of kept ranges and speed, which moves them to output time; rect
 * then eases between the full frame, the zoom and a neighbouring zoom.
 */
#include <gtest/gtest.h>

#include "render/ZoomTrack.h"

namespace kovane::native::render {
namespace {

const ExportCrop kHalf{0.25, 0.25, 0.5, 0.5};

ExportZoom zoom(double start, double end, ExportEasing easing = ExportEasing::smooth, ExportCrop rect = kHalf) {
  return {start, end, rect, easing};
}

// The share of the way from the full frame to kHalf at time t, or -1 for no rectangle.
double progress(const ZoomTrack& track, double t) {
  // Width alone measures the way: 1 is the full frame and gives 0, 0.5 is kHalf and gives 1.
  auto r = track.rect(t);
  if (!r) return -1;
  return (1 - r->width) / 0.5;
}

TEST(ZoomTrack, EasesInHoldsAndEasesOut) {
  const TimeMap plain({{0, 60}}, {}, 1);
  struct Case {
    const char* name;
    std::vector<ExportZoom> zooms;
    double t;
    double progress;
  };
  // A ramp lasts a third of the zoom but at most 0.5 s, so 0.9 s gives 0.3 s. Smooth easing at a
  // quarter is 3 * 0.25^2 - 2 * 0.25^3 = 0.15625. A gap of 0.01 s still joins two zooms; 0.03 s
  // doesn't.
  const Case cases[] = {
      {"no rectangle at the very start", {zoom(2, 5)}, 2.0, -1},
      {"a 3 s zoom ramps over 0.5 s: halfway", {zoom(2, 5)}, 2.25, 0.5},
      {"a 0.9 s zoom ramps over 0.3 s", {zoom(2, 2.9)}, 2.15, 0.5},
      {"holding", {zoom(2, 5)}, 3.5, 1},
      {"easing out", {zoom(2, 5)}, 4.75, 0.5},
      {"the end is not active", {zoom(2, 5)}, 5.0, -1},
      {"linear at a quarter", {zoom(2, 5, ExportEasing::linear)}, 2.125, 0.25},
      {"smooth at a quarter", {zoom(2, 5)}, 2.125, 0.15625},
      {"adjacent zooms: the first holds to its end", {zoom(2, 4), zoom(4.01, 6)}, 3.99, 1},
      {"between adjacent zooms nothing is active", {zoom(2, 4), zoom(4.01, 6)}, 4.005, -1},
      {"0.03 s apart they are independent", {zoom(2, 4), zoom(4.03, 6)}, 3.75, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(progress(ZoomTrack(c.zooms, plain), c.t), c.progress, 1e-9);
  }
}

TEST(ZoomTrack, TheNextZoomEasesInFromTheOneBefore) {
  const ExportCrop other{0, 0, 0.2, 0.2};
  const ZoomTrack track({zoom(2, 4), zoom(4.01, 6, ExportEasing::linear, other)}, TimeMap({{0, 60}}, {}, 1));
  auto r = track.rect(4.01 + 0.25);  // ramp min(1.99 / 3, 0.5): halfway
  ASSERT_TRUE(r);
  // Halfway from kHalf's width 0.5 to 0.2; starting from the full frame would give 0.6.
  EXPECT_NEAR(r->width, 0.35, 1e-9);
  EXPECT_NEAR(r->x, 0.125, 1e-9);
}

TEST(ZoomTrack, PlacedThroughTheTimeMap) {
  // The cut removes 1.5-2.5 s, so source second 3 plays at 1.5 + 0.5 = 2.
  const ZoomTrack acrossCut({zoom(1, 3)}, TimeMap({{0, 1.5}, {2.5, 10}}, {}, 1));
  ASSERT_EQ(acrossCut.placed().size(), 1u);
  EXPECT_EQ(acrossCut.placed()[0].start, 1);
  EXPECT_EQ(acrossCut.placed()[0].end, 2);
  EXPECT_TRUE(ZoomTrack({zoom(2, 2.4)}, TimeMap({{0, 2}, {2.5, 10}}, {}, 1)).empty());
  EXPECT_TRUE(ZoomTrack({zoom(2, 4)}, TimeMap()).empty());
  const ZoomTrack fast({zoom(2, 4)}, TimeMap({{0, 10}}, {}, 2));
  EXPECT_EQ(fast.placed()[0].start, 1);
  // At double speed the zoom lasts 1 s of output, and the ramp is a third of that, not of the 2 s
  // in the source.
  EXPECT_NEAR(progress(fast, 1 + 1.0 / 6), 0.5, 1e-9);  // ramp 1/3 s
}

}  // namespace
}  // namespace kovane::native::render
