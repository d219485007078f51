// Sizes and places of the small panels, the recording toolbar's row, the time texts and the
// drawing keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panels/DrawingRules.h"
#include "panels/ElapsedTime.h"
#include "panels/PanelPlacement.h"
#include "panels/Screens.h"
#include "panels/ToolbarLayout.h"

namespace kovane::native::panels {
namespace {

// Fixed letter sizes keep the toolbar's widths the same on every machine, whatever fonts it has.
Size measureToolbarText(std::string_view text, const TextStyle&) {
  return Size{8.0 * static_cast<double>(text.size()), 16};
}

TEST(ElapsedTimeTest, ShortAndLongForms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double seconds;
    const char* shortForm;
    const char* longForm;
  };
  // Both forms cut fractions and treat negative and NaN times as 0. The short form drops the hours
  // below one hour and does not pad them. Hours run on past a day: 90061 is 25 * 3600 + 61.
  const Case cases[] = {
      {3725.9, "1:02:05", "01:02:05"}, {3599.5, "59:59", "00:59:59"}, {3600, "1:00:00", "01:00:00"},
      {59.99, "00:59", "00:00:59"},    {-3, "00:00", "00:00:00"},     {nan, "00:00", "00:00:00"},
      {90061, "25:01:01", "25:01:01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longForm);
    EXPECT_EQ(formatElapsedShort(c.seconds), c.shortForm);
    EXPECT_EQ(formatElapsedLong(c.seconds), c.longForm);
  }
}

TEST(PanelPlacementTest, PinsFitAndCascade) {
  struct SizeCase {
    Size image;
    double scale;
    Size expected;
  };
  // The image is multiplied by the scale, then shrunk in proportion to at most 520 wide: 2000 by
  // 1000 becomes 520 by 260. A low result is raised to 60 high without widening it. A scale of
  // zero, below zero or NaN counts as 1.
  const SizeCase sizes[] = {
      {{2000, 1000}, 1, {520, 260}}, {{400, 300}, 0.5, {200, 150}},
      {{100, 20}, 1, {100, 60}},     {{300, 200}, 0, {300, 200}},
      {{300, 200}, -2, {300, 200}},  {{300, 200}, std::numeric_limits<double>::quiet_NaN(), {300, 200}},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.image.width);
    EXPECT_EQ(pinSize(c.image, c.scale), c.expected);
  }
  const Rect visible{1440, 30, 1920, 1050};
  std::vector<Point> origins;
  for (int step = 0; step < 7; ++step) origins.push_back(pinOrigin({200, 150}, step, visible));
  // The first pin sits 24 inside the top left corner of the visible frame, and each step moves it
  // 28 right and down.
  for (int step = 0; step < 6; ++step) EXPECT_EQ(origins[step], (Point{1464.0 + 28 * step, 54.0 + 28 * step}));
  // After six places the cascade starts over, so the seventh pin lands on the first.
  EXPECT_EQ(origins[6], origins[0]);
  // Too wide or too tall: kept 24 from the right and bottom; the far side may leave the frame.
  EXPECT_EQ(pinOrigin({1900, 1040}, 3, visible), (Point{1440 + 1920 - 1900 - 24, 30 + 1050 - 1040 - 24}));
}

TEST(PanelPlacementTest, ThePreviewFitsItsImageArea) {
  struct Case {
    Size image;
    double area;
  };
  // The height is that of the image at 208 wide, held between 60 and 180. 1600 by 900 gives 208 *
  // 900 / 1600 = 117, and 5000 by 500 would give 20.8 and is raised to 60. An image without height
  // gets 117 too, instead of a division by zero.
  const Case cases[] = {
      {{1600, 900}, 117}, {{500, 500}, 180},  {{3000, 1000}, 208.0 / 3},
      {{5000, 500}, 60},  {{100, 1000}, 180}, {{100, 0}, 117},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image.width);
    EXPECT_DOUBLE_EQ(previewImageHeight(c.image), c.area);
  }
  // The preview keeps 20 from the right and bottom: 1920 - 208 - 20 = 1692 and 1080 - 143 - 20 =
  // 917.
  EXPECT_EQ(previewOrigin({208, 143}, {0, 0, 1920, 1080}), (Point{1692, 917}));
}

TEST(PanelPlacementTest, SmallPanelsSitWhereTheirScreensSay) {
  const Rect display{0, 0, 1440, 900};
  // These four are centred across the display and differ in their distance from its top or bottom:
  // 48 and 24 from the top, 72 from the bottom, and 12 below the top of the visible frame.
  EXPECT_EQ(countdownFrame(display), (Rect{605, 48, 230, 156}));
  EXPECT_EQ(scrollControlsOrigin({268, 52}, display), (Point{586, 24}));
  EXPECT_EQ(selectionControlsOrigin({520, 52}, display), (Point{460, 776}));
  EXPECT_EQ(toolbarOrigin(280, {0, 30, 1440, 870}), (Point{580, 42}));

  const std::vector<Screen> screens{{7, {0, 0, 1440, 900}, {0, 0, 1440, 900}, 1},
                                    {9, {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 2}};
  EXPECT_EQ(screenForPointer(screens, {1500, 10})->displayId, 9u);
  // A pointer outside both displays still gets a screen, so a panel has somewhere to open.
  EXPECT_EQ(screenForPointer(screens, {-10, -10})->displayId, 7u);
  // The x of 1440 is where one display ends and the next begins. It belongs to the one that begins
  // there.
  EXPECT_EQ(screenContaining(screens, {1440, 0})->displayId, 9u);
  EXPECT_EQ(screenWithId(screens, 4), std::nullopt);
}

TEST(PanelPlacementTest, TheDrawingToolbarKeepsClearOfTheRecordingToolbar) {
  const Rect area{100, 50, 1000, 600};
  struct Case {
    const char* name;
    std::optional<Rect> recordingToolbar;
    Point origin;
  };
  // The usual place is centred and 48 below the area's top, at y 98. A recording toolbar from 62
  // to 106 overlaps it, so the drawing toolbar moves to 106 + 8 = 114. One that ends exactly at 98
  // only touches and moves nothing.
  const Case cases[] = {
      {"no recording toolbar", std::nullopt, {450, 98}},
      {"the recording toolbar at its place, over the drawing toolbar's top", Rect{460, 62, 280, 44}, {450, 114}},
      {"the recording toolbar dragged elsewhere", Rect{100, 500, 280, 44}, {450, 98}},
      {"touching edges only", Rect{450, 54, 280, 44}, {450, 98}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawingToolbarOrigin({300, 52}, area, c.recordingToolbar), c.origin);
  }
}

TEST(PanelPlacementTest, DesktopPicturesArePlacedByTheirGravity) {
  const Size window{1000, 500};
  const Size picture{400, 400};
  struct Case {
    PictureGravity gravity;
    Rect placed;
  };
  // The window is 2.5 times as wide and 1.25 times as high as the picture. Fitting takes the
  // smaller factor and leaves bars at the sides, while filling takes the larger and overhangs by
  // 250 above and below. Centring does not scale.
  const Case cases[] = {
      {PictureGravity::aspectFit, {250, 0, 500, 500}},
      {PictureGravity::aspectFill, {0, -250, 1000, 1000}},
      {PictureGravity::stretch, {0, 0, 1000, 500}},
      {PictureGravity::centre, {300, 50, 400, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.gravity));
    EXPECT_EQ(placePicture(c.gravity, picture, window), c.placed);
  }
}

TEST(ToolbarLayoutTest, TheRowHoldsWhatTheModeAsksFor) {
  struct Case {
    const char* name;
    ToolbarModel model;
    std::vector<ToolbarAction> actions;
  };
  using A = ToolbarAction;
  ToolbarModel compact;
  compact.compact = true;
  ToolbarModel withCamera;
  withCamera.cameraEnabled = true;
  withCamera.microphoneEnabled = true;
  ToolbarModel paused;
  paused.state = ToolbarRecordingState::paused;
  // The camera button needs an enabled camera, but the microphone button stays when the microphone
  // is off. Compact keeps just the two recording controls.
  const Case cases[] = {
      {"compact", compact, {A::pause, A::stop}},
      {"full with the camera", withCamera, {A::pause, A::screenshot, A::toggleCamera, A::toggleMicrophone, A::stop}},
      {"paused", paused, {A::resume, A::screenshot, A::toggleMicrophone, A::stop}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layout = layoutToolbar(c.model, measureToolbarText);
    std::vector<ToolbarAction> actions;
    for (const auto& b : layout.buttons) actions.push_back(b.action);
    EXPECT_EQ(actions, c.actions);
    EXPECT_DOUBLE_EQ(layout.size.height, 44);
    EXPECT_GE(layout.size.width, 120);
    // A click inside a button's circle presses it; its box's corner does not.
    const auto& first = layout.buttons.front();
    // The address is compared, so the hit must return the button held in this layout, not a copy.
    EXPECT_EQ(layout.hit({midX(first.frame), midY(first.frame)}), &first);
    EXPECT_EQ(layout.hit({first.frame.x + 1, first.frame.y + 1}), nullptr);
    // Every button lies inside the toolbar, the last (Stop) included.
    for (const auto& b : layout.buttons) EXPECT_LE(maxX(b.frame), layout.size.width);
  }
  // A default model has no camera button, so the microphone is third, at index 2.
  const auto muted = layoutToolbar(ToolbarModel{}, measureToolbarText);
  EXPECT_EQ(muted.buttons[2].symbol, "mic.slash.fill");
  EXPECT_EQ(muted.buttons[2].label, "Unmute microphone");
  EXPECT_DOUBLE_EQ(muted.buttons[2].tintAlpha, 0.55);
  EXPECT_EQ(muted.time, "00:00:00");
}

TEST(DrawingRulesTest, KeysPickColoursUndoClearAndFinish) {
  using A = DrawingKeyAction;
  struct Case {
    const char* characters;
    bool control;
    bool escape;
    A action;
    int colour;
  };
  // Undo needs Control, while clear and the colours work with or without it. Letter case does not
  // matter. Digits 1 to 5 give indexes 0 to 4, and 0 and 6 are passed on.
  const Case cases[] = {
      {"z", true, false, A::undo, 0},       {"Z", true, false, A::undo, 0},
      {"z", false, false, A::passOn, 0},    {"c", false, false, A::clear, 0},
      {"C", true, false, A::clear, 0},      {"1", false, false, A::pickColour, 0},
      {"3", true, false, A::pickColour, 2}, {"5", false, false, A::pickColour, 4},
      {"0", false, false, A::passOn, 0},    {"6", false, false, A::passOn, 0},
      {"", false, true, A::finish, 0},      {"", false, false, A::passOn, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.characters);
    const auto key = drawingKey(c.characters, c.control, c.escape);
    EXPECT_EQ(key.action, c.action);
    // The index means something only for a picked colour. The zeros in the other rows just fill
    // the table.
    if (c.action == A::pickColour) {
      EXPECT_EQ(key.colourIndex, c.colour);
    }
  }
}

}  // namespace
}  // namespace kovane::native::panels
