// The strip of the screen the capture dock keeps for itself, and the work area other windows'
// strips leave it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "panels/DockStrut.h"

namespace kovane::native::panels {
namespace {

using Partial = std::array<std::uint32_t, 12>;

// Two displays side by side on a 2000 x 900 screen: 1200 wide on the left, 800 on the right.
constexpr Size kRoot{2000, 900};
constexpr Rect kLeftDisplay{0, 0, 1200, 900};
// The displays meet at x = 1200, so that line is a side of both but not a side of the screen.
constexpr Rect kRightDisplay{1200, 0, 800, 900};

TEST(DockStrutTest, TheDockKeepsItsStripFromTheScreensSide) {
  struct Case {
    const char* name;
    PanelEdge edge;
    Rect frame;
    Rect display;
    std::optional<Partial> strip;
  };
  // The first four numbers are the widths kept from the left, right, top and bottom of the screen;
  // the pairs after them give each strip's extent, end included. A frame at y 130 and 640 high
  // therefore runs to 130 + 640 - 1 = 769. The width counts from the screen's side, so 2000 - 1910
  // = 90 takes in the other panel's 30.
  const Case cases[] = {
      {"right side of the right display",
       PanelEdge::right,
       {1940, 130, 60, 640},
       kRightDisplay,
       Partial{0, 60, 0, 0, 0, 0, 130, 769, 0, 0, 0, 0}},
      {"right side, beside another panel's 30 pixels",
       PanelEdge::right,
       {1910, 130, 60, 640},
       kRightDisplay,
       Partial{0, 90, 0, 0, 0, 0, 130, 769, 0, 0, 0, 0}},
      {"left side of the left display",
       PanelEdge::left,
       {0, 100, 60, 500},
       kLeftDisplay,
       Partial{60, 0, 0, 0, 100, 599, 0, 0, 0, 0, 0, 0}},
      {"top of the right display",
       PanelEdge::top,
       {1300, 0, 500, 60},
       kRightDisplay,
       Partial{0, 0, 60, 0, 0, 0, 0, 0, 1300, 1799, 0, 0}},
      {"bottom of the left display, folded to its tab",
       PanelEdge::bottom,
       {570, 876, 60, 24},
       kLeftDisplay,
       Partial{0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 570, 629}},
      // Counted from the screen's right side, it would take the whole right display.
      {"right side of the left display, between the two",
       PanelEdge::right,
       {1140, 130, 60, 640},
       kLeftDisplay,
       std::nullopt},
      {"left side of the right display, between the two",
       PanelEdge::left,
       {1200, 130, 60, 640},
       kRightDisplay,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto strip = dockStrip(c.edge, c.frame, c.display, kRoot);
    // Presence has to match first, since the expected strip is dereferenced below.
    ASSERT_EQ(strip.has_value(), c.strip.has_value());
    if (!strip) continue;
    EXPECT_EQ(strip->partial, *c.strip);
    // The plain form is the same four widths without the extents.
    EXPECT_EQ(strip->plain(),
              (std::array<std::uint32_t, 4>{(*c.strip)[0], (*c.strip)[1], (*c.strip)[2], (*c.strip)[3]}));
  }
}

TEST(DockStrutTest, TheWorkAreaIsWhatTheOtherStripsLeaveOfEachDisplay) {
  const ReservedStrip taskBar{Partial{0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1199}};  // bottom of the left display
  const ReservedStrip rightPanel{Partial{0, 30, 0, 0, 0, 0, 0, 899, 0, 0, 0, 0}};
  const ReservedStrip oldTopBar = ReservedStrip::fromPlain({0, 0, 25, 0});  // the whole top side
  // As deep as the screen is high and across its full width.
  const ReservedStrip everything{Partial{0, 0, 900, 0, 0, 0, 0, 0, 0, 1999, 0, 0}};
  struct Case {
    const char* name;
    Rect display;
    std::vector<ReservedStrip> strips;
    Rect area;
  };
  // A strip counts only where its extent meets the display: the task bar ends at 1199, one short
  // of the right display's 1200. Several strips each take their own side, here leaving 800 - 30 =
  // 770 wide and 900 - 25 = 875 high from y = 25. When nothing would be left, the whole display
  // comes back.
  const Case cases[] = {
      {"no strips", kRightDisplay, {}, kRightDisplay},
      {"a strip along another display's side", kRightDisplay, {taskBar}, kRightDisplay},
      {"a strip along this display's side", kLeftDisplay, {taskBar}, {0, 0, 1200, 860}},
      {"a right strip leaves the left display alone", kLeftDisplay, {rightPanel}, kLeftDisplay},
      {"several at once", kRightDisplay, {taskBar, rightPanel, oldTopBar}, {1200, 25, 770, 875}},
      {"strips that would leave nothing", kLeftDisplay, {everything}, kLeftDisplay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(areaBesideStrips(c.display, kRoot, c.strips), c.area);
  }
}

}  // namespace
}  // namespace kovane::native::panels
