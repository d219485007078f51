// The capture dock's model, layout, tooltips and placement on a screen edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "panels/DockLayout.h"
#include "panels/DockModel.h"
#include "panels/DockPlacement.h"

namespace kovane::native::panels {
namespace {

// Every letter 6 points wide and 12 high.
Size measure(std::string_view text, const TextStyle&) {
  return Size{6.0 * static_cast<double>(text.size()), 12};
}

// Wire names come out in layout order, so comparing them also pins the order of the buttons. The
// grip, the clock and the fold button carry no action click and drop out.
std::vector<std::string> actionsOf(const DockLayout& layout) {
  std::vector<std::string> out;
  for (const auto& e : layout.elements) {
    if (e.click == DockClick::action) out.emplace_back(wireName(e.action));
  }
  return out;
}

// The pointer goes into the layout's own elements, so it dies when that layout is assigned anew.
// The tests look an element up again after each new layoutDock call. A label that is not there
// gives nullptr, and of two equal labels the first wins.
const DockElement* withLabel(const DockLayout& layout, std::string_view label) {
  for (const auto& e : layout.elements) {
    if (e.label == label) return &e;
  }
  return nullptr;
}

TEST(DockModelTest, StatesReplaceOnlyWhatTheyCarry) {
  CapturePanelModel model;
  EXPECT_EQ(model.edge, PanelEdge::right);
  EXPECT_FALSE(model.isActive());
  // Shortcuts and the fold are set before any state is applied, so the checks below can tell a
  // kept value from a default one.
  model.shortcuts = {{"screenshot", "Ctrl+S"}};
  model.collapsed = true;

  CapturePanelState onlyTime;
  onlyTime.elapsedSeconds = 12.5;
  applyState(onlyTime, model);
  EXPECT_DOUBLE_EQ(model.elapsed, 12.5);
  EXPECT_EQ(model.mode, "idle");
  EXPECT_EQ(model.shortcuts.size(), 1u);
  EXPECT_TRUE(model.collapsed);

  CapturePanelState stopping;
  // Stopping replaces the mode but does not count as active, so the fold stays as it was.
  stopping.state = "stopping";
  applyState(stopping, model);
  EXPECT_FALSE(model.isActive());
  EXPECT_TRUE(model.collapsed);

  CapturePanelState recording;
  recording.state = "recording";
  // An empty map is a carried value and wipes the shortcuts. A field left unset, as in the two
  // states before, keeps them.
  recording.shortcuts = std::map<std::string, std::string>{};
  // Applying a state stores the negative wait as it comes. The layout is what shows it as no
  // timer.
  recording.screenshotTimerSeconds = -3;
  applyState(recording, model);
  EXPECT_TRUE(model.isActive());
  EXPECT_FALSE(model.collapsed);  // a recording unfolds the dock
  EXPECT_TRUE(model.shortcuts.empty());
  EXPECT_EQ(model.screenshotTimerSeconds, -3);

  // Folded again while the mode is still recording, so the pause that follows goes from one active
  // mode to another and must not undo the user's fold.
  model.collapsed = true;
  CapturePanelState paused;
  paused.state = "paused";
  applyState(paused, model);
  EXPECT_TRUE(model.collapsed);  // only the step into a recording unfolds it

  // Edge names match by exact case, and a word that is not an edge gives no value instead of a
  // default edge.
  EXPECT_EQ(panelEdgeFromText("top"), PanelEdge::top);
  EXPECT_EQ(panelEdgeFromText("Left"), std::nullopt);
  EXPECT_EQ(panelEdgeFromText(""), std::nullopt);
}

TEST(DockLayoutTest, EachLayoutOffersItsActions) {
  struct Case {
    const char* name;
    std::string mode;
    bool cameraOnly;
    std::vector<std::string> actions;
  };
  // The lists are complete and in order, so a button added, dropped or moved in layoutDock has to
  // be changed here too. Camera only leaves out the system audio, camera and drawing buttons.
  const Case cases[] = {
      {"idle",
       "idle",
       false,
       {"screenshot_area", "screenshot_display", "screenshot_scroll", "cycle_screenshot_timer", "record_area",
        "record_display", "toggle_microphone", "toggle_system_audio", "toggle_camera"}},
      {"any other word is idle",
       "stopping",
       false,
       {"screenshot_area", "screenshot_display", "screenshot_scroll", "cycle_screenshot_timer", "record_area",
        "record_display", "toggle_microphone", "toggle_system_audio", "toggle_camera"}},
      {"recording",
       "recording",
       false,
       {"pause", "stop", "toggle_microphone", "toggle_system_audio", "toggle_camera", "toggle_drawing",
        "screenshot_area"}},
      {"paused",
       "paused",
       false,
       {"resume", "stop", "toggle_microphone", "toggle_system_audio", "toggle_camera", "toggle_drawing",
        "screenshot_area"}},
      {"camera only", "recording", true, {"pause", "stop", "toggle_microphone", "screenshot_area"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturePanelModel model;
    model.mode = c.mode;
    model.cameraOnly = c.cameraOnly;
    EXPECT_EQ(actionsOf(layoutDock(model, measure)), c.actions);
  }
}

TEST(DockLayoutTest, ElementsStackAlongTheEdgeWithoutOverlapping) {
  for (PanelEdge edge : {PanelEdge::left, PanelEdge::right, PanelEdge::top, PanelEdge::bottom}) {
    for (const char* mode : {"idle", "recording"}) {
      SCOPED_TRACE(std::string(panelEdgeText(edge)) + " " + mode);
      CapturePanelModel model;
      model.edge = edge;
      model.mode = mode;
      const auto layout = layoutDock(model, measure);
      const bool vertical = isVertical(edge);
      // The thickness is 60 on whichever axis crosses the edge. For left and right that is the
      // width, for top and bottom the height.
      EXPECT_DOUBLE_EQ(vertical ? layout.size.width : layout.size.height, 60);
      double previousEnd = 0;
      for (const auto& e : layout.elements) {
        const double start = vertical ? e.frame.y : e.frame.x;
        // The first element keeps 8 points from the dock's end and later ones at least 6 from
        // their neighbour. A previousEnd of 0 marks the first, since a placed element ends beyond
        // 0. The small tolerance absorbs rounding in the summed positions.
        EXPECT_GE(start, previousEnd + (previousEnd == 0 ? 8 : 6) - 1e-9);
        previousEnd = vertical ? maxY(e.frame) : maxX(e.frame);
        // Centred across the dock.
        EXPECT_DOUBLE_EQ(vertical ? midX(e.frame) : midY(e.frame), 30);
        // The whole element is its hit area.
        if (e.click != DockClick::none) {
          // The hit is compared by address, so it must be this very element of this layout. A
          // neighbour lying over its centre would fail here even if it looked the same.
          EXPECT_EQ(layout.hit({midX(e.frame), midY(e.frame)}), &e);
        }
      }
      // The last element keeps the end padding inside the dock.
      EXPECT_LE(previousEnd + 8, vertical ? layout.size.height : layout.size.width);
      EXPECT_EQ(layout.elements.front().kind, DockElementKind::grip);
      EXPECT_EQ(layout.elements.back().click, DockClick::fold);
    }
  }
}

TEST(DockLayoutTest, ButtonsShowTheirStateAndShortcut) {
  CapturePanelModel model;
  // The keys are wire names of actions. One has an accelerator and the other an empty text, which
  // must leave the tooltip without a suffix or trailing spaces.
  model.shortcuts = {{"screenshot_area", "CommandOrControl+Shift+A"}, {"record_area", ""}};
  model.screenshotTimerSeconds = 5;
  auto layout = layoutDock(model, measure);
  const auto* area = withLabel(layout, "Screenshot an area");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->tooltip, "Screenshot an area — drag to choose  Ctrl+Shift+A");
  EXPECT_EQ(area->frame.width, 46);
  EXPECT_EQ(area->frame.height, 44);
  EXPECT_EQ(withLabel(layout, "Record an area")->tooltip, "Record an area — drag to choose, resize, then Start");
  const auto* timer = withLabel(layout, "Screenshot timer");
  EXPECT_TRUE(timer->on);
  EXPECT_EQ(timer->caption, "5s");
  EXPECT_EQ(timer->tooltip, "Screenshots wait 5 seconds — click to change");

  // A wait below zero shows like no wait at all: the button is off and its caption goes back to
  // the plain word.
  model.screenshotTimerSeconds = -3;
  layout = layoutDock(model, measure);
  timer = withLabel(layout, "Screenshot timer");
  EXPECT_FALSE(timer->on);
  EXPECT_EQ(timer->caption, "Timer");
  EXPECT_EQ(timer->symbol, "timer");

  model.mode = "paused";
  // Labels name what a click will do, while symbols show the present state. A muted microphone
  // therefore reads as unmute but is drawn with a slash.
  model.microphoneMuted = true;
  model.cameraEnabled = true;
  // An enabled camera that is hidden still counts as off, and its button offers to show it.
  model.cameraVisible = false;
  layout = layoutDock(model, measure);
  const auto* resume = withLabel(layout, "Resume recording");
  ASSERT_NE(resume, nullptr);
  EXPECT_EQ(resume->symbol, "play.fill");
  EXPECT_EQ(resume->action, CapturePanelAction::resume);
  const auto* mic = withLabel(layout, "Unmute microphone");
  ASSERT_NE(mic, nullptr);
  EXPECT_EQ(mic->symbol, "mic.slash.fill");
  EXPECT_FALSE(mic->on);
  const auto* camera = withLabel(layout, "Show webcam");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->symbol, "video.slash.fill");
  EXPECT_FALSE(camera->on);
  // The clock comes right after the grip, which is the first element of an unfolded dock.
  const auto& clock = layout.elements[1];
  EXPECT_EQ(clock.kind, DockElementKind::timer);
  EXPECT_EQ(clock.label, "Paused, 00:00:00");
}

TEST(DockLayoutTest, TheTimerChangesItsTextAtAnHour) {
  struct Case {
    double elapsed;
    const char* text;
    double size;
    const char* label;
  };
  // Seconds are cut, not rounded, so 3599.9 still reads 59:59. From 3600 on the hour makes the
  // text longer and the size drops from 13 to 11. A negative time counts as 0. The label keeps the
  // hours in every case.
  const Case cases[] = {
      {3599.9, "59:59", 13, "Recording, 00:59:59"},
      {3600, "1:00:00", 11, "Recording, 01:00:00"},
      {-4, "00:00", 13, "Recording, 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CapturePanelModel model;
    model.mode = "recording";
    model.elapsed = c.elapsed;
    const auto layout = layoutDock(model, measure);
    const auto& clock = layout.elements[1];
    EXPECT_EQ(clock.text, c.text);
    EXPECT_DOUBLE_EQ(clock.textStyle.size, c.size);
    EXPECT_EQ(clock.label, c.label);
  }
}

TEST(DockLayoutTest, AFoldedDockIsATabWithAChevronAwayFromTheEdge) {
  CapturePanelModel model;
  model.collapsed = true;
  model.edge = PanelEdge::bottom;
  model.mode = "recording";
  auto layout = layoutDock(model, measure);
  ASSERT_EQ(layout.elements.size(), 1u);
  // Along the bottom edge the tab is 60 wide and 24 high. dockExtent turns that into length 60 and
  // thickness 24, so placement code need not ask which way the dock runs.
  EXPECT_EQ(layout.size, (Size{60, 24}));
  EXPECT_EQ(layout.elements[0].symbol, "chevron.up");
  EXPECT_TRUE(layout.elements[0].on);
  EXPECT_EQ(layout.elements[0].label, "Show recording controls");
  EXPECT_EQ(dockExtent(layout, PanelEdge::bottom).length, 60);
  EXPECT_EQ(dockExtent(layout, PanelEdge::bottom).thickness, 24);

  model.collapsed = false;
  model.edge = PanelEdge::top;
  layout = layoutDock(model, measure);
  // Unfolded at the top, the fold button points up towards the edge, where the dock will go. The
  // folded tab at the bottom also points up, but there it means away from the edge.
  EXPECT_EQ(layout.elements.back().symbol, "chevron.up");
  EXPECT_DOUBLE_EQ(layout.size.height, 60);
}

TEST(DockLayoutTest, ShortcutsAreWrittenWithKeyNames) {
  struct Case {
    const char* accelerator;
    const char* text;
  };
  // Modifiers are put in the order Ctrl, Alt, Shift, Super, whatever order they came in, and the
  // key follows in capitals. Shift+CommandOrControl+Alt+4 becomes Ctrl+Alt+Shift+4. Repeated
  // modifiers stay, and a text of separators alone gives nothing.
  const Case cases[] = {
      {"CommandOrControl+Shift+S", "Ctrl+Shift+S"},
      {"CommandOrControl+Alt+Shift+C", "Ctrl+Alt+Shift+C"},
      {"Shift+CommandOrControl+Alt+4", "Ctrl+Alt+Shift+4"},
      {"Super+Shift+x", "Shift+Super+X"},
      {"Ctrl+Ctrl+k", "Ctrl+Ctrl+K"},
      {"f5", "F5"},
      {"++", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelerator);
    EXPECT_EQ(shortcutText(c.accelerator), c.text);
  }
  // The two separating spaces depend on the accelerator being non-empty, not on the text made from
  // it. An accelerator of separators alone therefore leaves them at the end.
  EXPECT_EQ(helpText("Tip", "x", {{"x", "++"}}), "Tip  ");
  EXPECT_EQ(helpText("Tip", "x", {{"x", ""}}), "Tip");
  EXPECT_EQ(helpText("Tip", "y", {{"x", "F1"}}), "Tip");
}

TEST(DockPlacementTest, SavedFractionsPlaceTheDockAlongItsEdge) {
  const Rect visible{0, 30, 1440, 870};
  struct Case {
    const char* name;
    PanelEdge edge;
    std::optional<double> fraction;
    Rect expected;
  };
  // The frame spans y from 30 to 900, so a dock 300 long at the right edge can start between 38
  // and 592. Without a fraction the given edge is ignored: the dock stands at the right with its
  // middle at 30 + 870 / 2 = 465.
  const Case cases[] = {
      {"no fraction: flush right, centred", PanelEdge::top, std::nullopt, {1380, 465 - 150, 60, 300}},
      {"right at 0: top margin", PanelEdge::right, 0.0, {1380, 38, 60, 300}},
      {"left at 1: bottom margin", PanelEdge::left, 1.0, {0, 900 - 8 - 300, 60, 300}},
      {"top at 1: right margin", PanelEdge::top, 1.0, {1440 - 8 - 300, 30, 300, 60}},
      {"bottom above 1 is 1", PanelEdge::bottom, 7.0, {1440 - 8 - 300, 840, 300, 60}},
      {"bottom below 0 is 0", PanelEdge::bottom, -1.0, {8, 840, 300, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect frame = savedDockFrame(c.edge, c.fraction, 300, 60, visible);
    EXPECT_EQ(frame, c.expected);
    // Only fractions from 0 to 1 survive the way back. A saved 7 is placed as 1 and would be read
    // as 1, and a missing fraction has nothing to compare with.
    if (c.fraction && *c.fraction >= 0 && *c.fraction <= 1) {
      EXPECT_DOUBLE_EQ(dockFraction(c.edge, frame, visible), *c.fraction);
    }
  }
  // Too small a display: the dock sits at the low margin and its fraction is 0.5.
  const Rect tiny{0, 0, 200, 250};
  // The side has 250 points, so the far place 250 - 8 - 300 = -58 lies before the near one at 8.
  // The near margin wins, and with no range to divide by the fraction falls back to the middle.
  const Rect frame = savedDockFrame(PanelEdge::right, 0.8, 300, 60, tiny);
  EXPECT_EQ(frame.y, 8);
  EXPECT_DOUBLE_EQ(dockFraction(PanelEdge::right, frame, tiny), 0.5);
}

TEST(DockPlacementTest, ADockTooLongForItsEdgeIsDrawnSmallerToFit) {
  struct Case {
    const char* name;
    PanelEdge edge;
    double length;
    Rect visible;
    double scale;
  };
  // The scale is the side less 8 points at both ends, divided by the length, and held between 0.3
  // and 1. A side of 384 leaves 368 for a dock of 633. The last case would be 84 / 1000 and stops
  // at 0.3.
  const Case cases[] = {
      {"fits", PanelEdge::right, 633, {0, 0, 1440, 900}, 1},
      {"fits exactly between the margins", PanelEdge::left, 384, {0, 0, 683, 400}, 1},
      {"too long for a small display's side", PanelEdge::right, 633, {0, 0, 683, 384}, 368.0 / 633},
      {"along the bottom the width counts", PanelEdge::bottom, 711, {0, 0, 683, 384}, 667.0 / 711},
      {"never below 0.3", PanelEdge::top, 1000, {0, 0, 100, 800}, 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double scale = dockScale(c.edge, c.length, c.visible);
    EXPECT_DOUBLE_EQ(scale, c.scale);
    // Placed at that scale, the dock lies inside the visible frame along its edge.
    if (scale > 0.3) {
      const Rect frame = savedDockFrame(c.edge, 1.0, c.length * scale, 60 * scale, c.visible);
      EXPECT_GE(minX(frame), minX(c.visible));
      EXPECT_GE(minY(frame), minY(c.visible));
      EXPECT_LE(maxX(frame), maxX(c.visible) + 1e-9);
      EXPECT_LE(maxY(frame), maxY(c.visible) + 1e-9);
    }
  }
}

TEST(DockPlacementTest, DraggingTurnsTheDockToTheNearestSide) {
  const Rect visible{0, 0, 1000, 800};
  struct Case {
    const char* name;
    Point pointer;
    PanelEdge edge;
  };
  // Distances are signed, so a pointer 5 above the frame is at -5 from the top and beats the left
  // side at 10. At (900, 700) right and bottom are both 100 away, and right wins the tie.
  const Case cases[] = {
      {"equal to right and bottom", {900, 700}, PanelEdge::right},
      {"near the top", {500, 20}, PanelEdge::top},
      {"above the frame", {10, -5}, PanelEdge::top},
      {"near the bottom", {300, 790}, PanelEdge::bottom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nearestEdge(c.pointer, visible), c.edge);
  }
  // Equally far from all four sides: left.
  EXPECT_EQ(nearestEdge({400, 400}, {0, 0, 800, 800}), PanelEdge::left);
  // Along the top the dock keeps the grab offset under the pointer, 8 points from either end.
  const auto dragged = dragDock({500, 20}, 50, 300, 60, visible);
  EXPECT_EQ(dragged.edge, PanelEdge::top);
  EXPECT_EQ(dragged.frame, (Rect{450, 0, 300, 60}));
  // The pointer is 5 from the top and 10 from the right, so top wins. 990 - 50 = 940 would run
  // past the end and is held at 1000 - 8 - 300 = 692.
  EXPECT_EQ(dragDock({990, 5}, 50, 300, 60, visible).frame, (Rect{692, 0, 300, 60}));
  // A grab offset beyond the dock's length is cut to 300, which gives 400 - 300 = 100. Uncut it
  // would give 0, and the margin would then move it to 8.
  EXPECT_EQ(dragDock({995, 400}, 400, 300, 60, visible).frame, (Rect{940, 100, 60, 300}));
  // A refit keeps the middle along the edge.
  EXPECT_EQ(refitDock(PanelEdge::right, {940, 100, 60, 300}, {60, 200}, visible), (Rect{940, 150, 60, 200}));
}

}  // namespace
}  // namespace kovane::native::panels
