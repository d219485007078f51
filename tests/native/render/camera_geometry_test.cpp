/*
 * Checks camera placement as plain arithmetic on a 1920 x 1080 canvas, with no picture drawn. A
 * layout kind plus camera edits becomes one arrangement of screen and camera boxes; a list of
 * timed layouts becomes an ordered timeline; a moment on that timeline gives either one
 * arrangement or a blend of two. The last test chains all three steps, so a wrong box shows up
 * there as well.
 */
#include <gtest/gtest.h>

#include "render/CameraGeometry.h"

namespace kovane::native::render {
namespace {

ExportCameraEdits edits(CameraOverlayShape shape = CameraOverlayShape::circle, double size = 0.25, double x = 0.9,
                        double y = 0.85) {
  ExportCameraEdits e;
  e.placement = {x, y, size};
  e.shape = shape;
  return e;
}

const Rect kContent{0, 0, 1920, 1080};

// Blended values are compared within 1e-6 instead of exactly. The index printed on failure tells
// the field: 0 to 3 the screen box, 4 to 7 the camera box, then radius, opacity, border and
// shadow.
void expectNear(const CameraArrangement& a, const CameraArrangement& b) {
  const double got[] = {a.screen.x,     a.screen.y,      a.screen.width, a.screen.height, a.camera.x,    a.camera.y,
                        a.camera.width, a.camera.height, a.cornerRadius, a.opacity,       a.borderWidth, a.shadow};
  const double want[] = {b.screen.x,     b.screen.y,      b.screen.width, b.screen.height, b.camera.x,    b.camera.y,
                         b.camera.width, b.camera.height, b.cornerRadius, b.opacity,       b.borderWidth, b.shadow};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST(CameraGeometry, OverlayBoxes) {
  using enum ExportCameraLayoutKind;
  auto circle = CameraGeometry::layout(overlay, ExportCameraSide::right, edits(), 1920, 1080, kContent, 0);
  // The size is a share of the height and the placement is the centre: 0.25 × 1080 = 270, 0.9 ×
  // 1920 - 135 = 1593 and 0.85 × 1080 - 135 = 783.
  EXPECT_EQ(circle.camera, (Rect{1593, 783, 270, 270}));
  EXPECT_EQ(circle.cornerRadius, 135);
  EXPECT_EQ(circle.screen, kContent);
  auto bordered = edits();
  bordered.border = true;
  EXPECT_EQ(CameraGeometry::layout(overlay, {}, bordered, 1920, 1080, kContent, 0).borderWidth, 5);
  auto rounded =
      CameraGeometry::layout(overlay, {}, edits(CameraOverlayShape::roundedRectangle), 1920, 1080, kContent, 0);
  EXPECT_EQ(rounded.camera.width, 360);
  EXPECT_EQ(rounded.cornerRadius, 43);
  struct Size {
    double size;
    double side;
  };
  // Sizes are held to a range: 0.05 would give 54 and 0.9 would give 972, but 86 and 648 come out.
  // NaN lands on the lower end.
  for (auto [size, side] : {Size{0.05, 86}, Size{0.9, 648}, Size{std::nan(""), 86}}) {
    EXPECT_EQ(CameraGeometry::layout(overlay, {}, edits(CameraOverlayShape::square, size), 1920, 1080, kContent, 0)
                  .camera.height,
              side);
  }
  // A centre on the right edge is pulled in until the whole box fits: 1920 - 270 = 1650.
  EXPECT_EQ(CameraGeometry::layout(overlay, {}, edits(CameraOverlayShape::circle, 0.25, 1.0), 1920, 1080, kContent, 0)
                .camera.x,
            1650);
  // A NaN position counts as the middle: (1920 - 270) / 2 = 825.
  EXPECT_EQ(CameraGeometry::layout(overlay, {}, edits(CameraOverlayShape::circle, 0.25, std::nan("")), 1920, 1080,
                                   kContent, 0)
                .camera.x,
            825);
  EXPECT_EQ(CameraGeometry::layout(screenOnly, {}, edits(), 1920, 1080, kContent, 0).opacity, 0);
}

TEST(CameraGeometry, SideBySideColumns) {
  using enum ExportCameraLayoutKind;
  auto right = CameraGeometry::layout(sideBySide, ExportCameraSide::right, edits(), 1920, 1080, kContent, 0);
  // The screen takes two thirds of the width and keeps its 16:9 shape, so it is 720 high and
  // centred with 180 above. The camera fills the remaining 640 at full height.
  EXPECT_EQ(right.screen, (Rect{0, 180, 1280, 720}));
  EXPECT_EQ(right.camera, (Rect{1280, 0, 640, 1080}));
  auto left = CameraGeometry::layout(sideBySide, ExportCameraSide::left, edits(), 1920, 1080, kContent, 0);
  EXPECT_EQ(left.screen, (Rect{640, 180, 1280, 720}));
  EXPECT_EQ(left.camera, (Rect{0, 0, 640, 1080}));
}

TEST(CameraGeometry, TimelineAndTransitions) {
  using enum ExportCameraLayoutKind;
  // Ranges are sorted by start, and where two overlap the earlier one keeps the time: 4 to 8 is
  // cut to 6 to 8. The given ranges sit at indexes 1 and 2, so one entry comes before them.
  const auto entries = CameraGeometry::timeline({{4, 8, overlay}, {0, 6, sideBySide}, {9, 9, cameraFull}});
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].start, 0);
  EXPECT_EQ(entries[1].end, 6);
  EXPECT_EQ(entries[2].start, 6);
  EXPECT_EQ(entries[2].end, 8);
  EXPECT_EQ(CameraGeometry::timeline({}).size(), 1u);

  auto e = edits();
  e.transition = 0.3;
  const auto timeline = CameraGeometry::timeline({{0, 5, overlay}, {5, 10, sideBySide}});
  const auto from = CameraGeometry::layout(overlay, ExportCameraSide::right, e, 1920, 1080, kContent, 0);
  const auto to = CameraGeometry::layout(sideBySide, ExportCameraSide::right, e, 1920, 1080, kContent, 0);
  // 0.15 s into a 0.3 s transition is its midpoint, hence 0.5; the transition begins at the
  // change, not before it.
  expectNear(CameraGeometry::arrangementAt(timeline, 5.15, e, 1920, 1080, kContent, 0),
             CameraGeometry::interpolate(from, to, 0.5));
  EXPECT_EQ(CameraGeometry::arrangementAt(timeline, 0.0, e, 1920, 1080, kContent, 0), from);
  // The last field makes the change a hard cut: at 5.0 s the new layout already stands complete.
  const auto cut = CameraGeometry::timeline({{0, 5, overlay}, {5, 10, sideBySide, ExportCameraSide::right, true}});
  EXPECT_EQ(CameraGeometry::arrangementAt(cut, 5.0, e, 1920, 1080, kContent, 0), to);
  // A negative transition counts as none, so 5.15 s shows no blend.
  e.transition = -1;
  EXPECT_EQ(CameraGeometry::arrangementAt(timeline, 5.15, e, 1920, 1080, kContent, 0), to);
}

}  // namespace
}  // namespace kovane::native::render
