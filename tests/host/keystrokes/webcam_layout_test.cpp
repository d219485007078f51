/*
 * camera_edits_from_track turns the webcam bubble of a recording into the edits an export starts
 * from, and these tests pin its arithmetic. The first checks the placement, the other two the
 * stretches in which the camera was hidden, which become layouts showing the screen alone. Those
 * are sorted, repaired and joined, first by how close they are and then to keep their number at
 * fifty.
 */
#include "keystrokes/webcam_layout.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kovane::keystrokes::bake {
namespace {

using settings::CameraOverlayPosition;
using settings::CameraOverlayShape;
using settings::CameraOverlaySize;

database::CameraTrack track(CameraOverlayPosition position, CameraOverlayShape shape, CameraOverlaySize size) {
  database::CameraTrack t;
  t.position = position;
  t.shape = shape;
  t.size = size;
  return t;
}

TEST(WebcamLayout, TheBubbleSitsWhereItWasRecorded) {
  struct Case {
    const char* name;
    database::CameraTrack track;
    std::uint32_t width, height;
    double x, y, size;
  };
  // x and y are the bubble's centre as a fraction of the picture. Medium at 1920x1080 is 0.28 *
  // 1080 = 302.4, taken as 302, with a margin of 38, so the centre is at 1920 - 38 - 151 = 1731.
  // The rectangle is 302 * 4 / 3, taken as 403 wide, which puts its centre at 1920 - 38 - 201.5 =
  // 1680.5.
  const Case cases[] = {
      {"medium circle bottom right",
       track(CameraOverlayPosition::BottomRight, CameraOverlayShape::Circle, CameraOverlaySize::Medium), 1920, 1080,
       1731.0 / 1920, 891.0 / 1080, 0.28},
      {"rounded rectangle is four thirds wide",
       track(CameraOverlayPosition::BottomRight, CameraOverlayShape::RoundedRectangle, CameraOverlaySize::Medium), 1920,
       1080, 1680.5 / 1920, 891.0 / 1080, 0.28},
      // small: 216 high, margin 38
      {"small square top left",
       track(CameraOverlayPosition::TopLeft, CameraOverlayShape::Square, CameraOverlaySize::Small), 1920, 1080,
       146.0 / 1920, 146.0 / 1080, 0.2},
      // large on a portrait picture: the shorter side is the width, 389 high, margin 38
      {"large circle top right, portrait",
       track(CameraOverlayPosition::TopRight, CameraOverlayShape::Circle, CameraOverlaySize::Large), 1080, 1920,
       (1080 - 38 - 389 / 2.0) / 1080, (38 + 389 / 2.0) / 1920, 0.36},
      // sizes below 3 count as 2: margin 0, bubble 1
      {"a picture too small to measure",
       track(CameraOverlayPosition::BottomLeft, CameraOverlayShape::Circle, CameraOverlaySize::Medium), 0, 1, 0.25,
       0.75, 0.28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto edits = camera_edits_from_track(c.track, c.width, c.height);
    EXPECT_DOUBLE_EQ(edits.placement.x, c.x);
    EXPECT_DOUBLE_EQ(edits.placement.y, c.y);
    EXPECT_EQ(edits.placement.size, c.size);
    EXPECT_EQ(edits.shape, c.track.shape);
    EXPECT_TRUE(edits.border);
    EXPECT_EQ(edits.shadow, 0);
    EXPECT_EQ(edits.transition, 0.3);
    EXPECT_EQ(edits.background_blur, std::nullopt);
  }
}

TEST(WebcamLayout, HiddenStretchesBecomeScreenOnlyLayouts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<database::TimeRange> hidden;
    std::vector<database::TimeRange> layouts;
  };
  // Joining needs a gap below 0.5 s: 2 to 2.3 is joined, while 2 to 2.5 stays two. A start before
  // 0 is moved to 0, and an end at or before its start becomes start + 0.05, so {3, 2} gives {3,
  // 3.05}.
  const Case cases[] = {
      {"less than 0.5 s apart: joined", {{1, 2}, {2.3, 4}}, {{1, 4}}},
      {"0.5 s apart: two", {{1, 2}, {2.5, 3}}, {{1, 2}, {2.5, 3}}},
      {"out of order, one inside another", {{5, 6}, {1, 4}, {2, 3}}, {{1, 4}, {5, 6}}},
      {"no length gets 0.05 s", {{5, 5}}, {{5, 5.05}}},
      {"before the start, end before start", {{-1, 0.5}, {3, 2}}, {{0, 0.5}, {3, 3.05}}},
      {"times that are no numbers are dropped", {{nan, 1}, {1, inf}, {2, 3}}, {{2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database::CameraTrack t;
    t.hidden = c.hidden;
    const auto edits = camera_edits_from_track(t, 1920, 1080);
    // A wrong count must stop the test here, because the loop indexes both lists.
    ASSERT_EQ(edits.layouts.size(), c.layouts.size());
    for (std::size_t i = 0; i < c.layouts.size(); ++i) {
      EXPECT_DOUBLE_EQ(edits.layouts[i].start, c.layouts[i].start);
      EXPECT_DOUBLE_EQ(edits.layouts[i].end, c.layouts[i].end);
      EXPECT_EQ(edits.layouts[i].kind, video::ExportCameraLayoutKind::ScreenOnly);
      EXPECT_EQ(edits.layouts[i].side, video::ExportCameraSide::Right);
      EXPECT_TRUE(edits.layouts[i].cut_in);
    }
  }
}

TEST(WebcamLayout, SixtyHiddenStretchesBecomeFiftyByJoiningTheClosest) {
  database::CameraTrack t;
  // Stretches of 0.1 s, 1 s apart, except ten pairs only 0.6 s apart: those are joined first.
  double at = 0;
  for (int i = 0; i < 60; ++i) {
    t.hidden.push_back({at, at + 0.1});
    // The step is from start to start, so 0.7 leaves a gap of 0.6 and 1.1 a gap of 1. Neither is
    // below 0.5, so it is the limit of fifty that joins the ten close pairs. The first pair, 0 to
    // 0.1 and 0.7 to 0.8, becomes 0 to 0.8, and the next stretch starts at 0.7 + 1.1 = 1.8.
    at += (i % 6 == 0) ? 0.7 : 1.1;
  }
  const auto edits = camera_edits_from_track(t, 1920, 1080);
  ASSERT_EQ(edits.layouts.size(), 50u);
  EXPECT_DOUBLE_EQ(edits.layouts[0].start, 0);
  EXPECT_DOUBLE_EQ(edits.layouts[0].end, 0.8);
  EXPECT_DOUBLE_EQ(edits.layouts[1].start, 1.8);
  EXPECT_DOUBLE_EQ(edits.layouts[49].end, t.hidden.back().end);
  for (std::size_t i = 1; i < edits.layouts.size(); ++i) EXPECT_LT(edits.layouts[i - 1].end, edits.layouts[i].start);
}

}  // namespace
}  // namespace kovane::keystrokes::bake
