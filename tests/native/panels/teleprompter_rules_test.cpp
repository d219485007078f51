// The teleprompter's scrolling rules, keys, texts and panel frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panels/TeleprompterRules.h"

namespace kovane::native::panels {
namespace {

// The out-of-range finite values go to the nearer bound: 60 to 300 for the pace, 16 to 96 for the
// font size. The values that aren't finite land on a default instead: 140 for a NaN pace, 32 for
// an infinite font size, 0 for a NaN offset.
TEST(TeleprompterRulesTest, ValuesAreClampedWhereTheyAreApplied) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double got;
    double expected;
  };
  // The clamps run while this array is built, so the loop sees only their results. In the row with
  // a layout of -20 the upper limit lies below the lower one, and 0 must win.
  const Case cases[] = {
      {"pace 500", clampPace(500), 300},
      {"pace 10", clampPace(10), 60},
      {"pace NaN", clampPace(nan), 140},
      {"font 8", clampFontSize(8), 16},
      {"font 200", clampFontSize(200), 96},
      {"font infinite", clampFontSize(std::numeric_limits<double>::infinity()), 32},
      {"offset above the layout", clampOffset(900, 500), 500},
      {"offset below 0", clampOffset(-3, 500), 0},
      {"offset with a negative layout", clampOffset(10, -20), 0},
      {"offset NaN", clampOffset(nan, 500), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // NaN equals nothing, not even itself, so a NaN that slipped through a clamp would fail here.
    EXPECT_DOUBLE_EQ(c.got, c.expected);
  }
}

// Splitting at white space isn't enough: a piece counts only if it holds a letter, mark or digit.
// "Hello,  world —\tagain\n" has four pieces, but the dash stands alone and adds nothing, which
// leaves 3.
TEST(TeleprompterRulesTest, WordsHoldALetterMarkOrDigit) {
  struct Case {
    const char* text;
    std::int64_t words;
  };
  const Case cases[] = {
      {"", 0},
      {" - , ! ", 0},
      {"Hello,  world —\tagain\n", 3},
      {"un\u00a0deux", 2},  // a no-break space separates
      {"x2 3", 2},
      {"Ünïcödé wörds", 2},
      {"\u0301", 1},  // a lone mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wordCount(c.text), c.words);
  }
}

// One state runs through the whole test, so each step starts from the offset the step before it
// left. Moving a step changes the numbers expected after it.
TEST(TeleprompterRulesTest, ScrollingRunsAtThePaceAndSkipsLongGaps) {
  TeleprompterState state;
  state.words = 140;
  state.wpm = 140;
  // 140 words at 140 wpm: the whole layout in 60 s.
  EXPECT_DOUBLE_EQ(scrollSpeed(600, 140, 140), 10.0);
  advance(state, 1.0, 600);
  EXPECT_DOUBLE_EQ(state.offset, 10.0);
  // A step of 1 s counts, but one of 1.5 s is dropped whole, not shortened: at 10 points a second
  // the offset would otherwise reach 25.
  advance(state, 1.5, 600);
  EXPECT_DOUBLE_EQ(state.offset, 10.0);
  advance(state, 0, 600);
  EXPECT_DOUBLE_EQ(state.offset, 10.0);
  // The recording's pause stops the scrolling by itself; userPaused stays false here.
  state.recordingPaused = true;
  advance(state, 1.0, 600);
  EXPECT_DOUBLE_EQ(state.offset, 10.0);
  state.recordingPaused = false;
  state.mode = TeleprompterMode::manual;
  advance(state, 1.0, 600);
  EXPECT_DOUBLE_EQ(state.offset, 10.0);
  state.mode = TeleprompterMode::automatic;
  // The end of the layout holds the offset.
  state.offset = 595;
  // 595 + 10 would be 605, past the layout's height of 600.
  advance(state, 1.0, 600);
  EXPECT_DOUBLE_EQ(state.offset, 600.0);
  // The speed is height × pace / words / 60, so a script with no words must give 0 instead of a
  // division by zero.
  EXPECT_DOUBLE_EQ(scrollSpeed(600, 0, 140), 0);
  EXPECT_DOUBLE_EQ(scrollSpeed(0, 10, 140), 0);
}

TEST(TeleprompterRulesTest, KeysScrollByLinesAndChangeThePace) {
  using K = TeleprompterKey;
  struct Case {
    const char* name;
    K key;
    const char* characters;
    bool handled;
    // The offset starts at 100. A page is four lines, 4 × 26 = 104 points: down gives 204, up
    // would give -4 and is clamped to 0.
    double offset;
    // The pace moves in steps of 10 and keeps its fraction: 142.7 becomes 152.7 or 132.7.
    double wpm;
    bool userPaused;
  };
  // Font size 20: a line is 26 points; the layout is 1000 high and the offset starts at 100.
  const Case cases[] = {
      {"space pauses", K::space, " ", true, 100, 142.7, true},
      {"page up", K::pageUp, "", true, 0, 142.7, false},
      {"page down", K::pageDown, "", true, 204, 142.7, false},
      {"down arrow", K::down, "", true, 126, 142.7, false},
      {"up arrow", K::up, "", true, 74, 142.7, false},
      {"plus", K::other, "+", true, 100, 152.7, false},
      {"equals", K::other, "=", true, 100, 152.7, false},
      {"minus", K::other, "-", true, 100, 132.7, false},
      {"a letter", K::other, "a", false, 100, 142.7, false},
      {"no characters", K::other, "", false, 100, 142.7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each row keeps the pause set by the space key out of the rows after it.
    TeleprompterState state;
    state.offset = 100;
    state.wpm = 142.7;
    EXPECT_EQ(handleTeleprompterKey(state, c.key, c.characters, 20, 1000), c.handled);
    EXPECT_DOUBLE_EQ(state.offset, c.offset);
    EXPECT_DOUBLE_EQ(state.wpm, c.wpm);
    EXPECT_EQ(state.userPaused, c.userPaused);
  }
  // A pace already at the upper limit stays there: 310 is clamped back to 300.
  TeleprompterState fast;
  fast.wpm = 300;
  handleTeleprompterKey(fast, K::other, "+", 20, 1000);
  EXPECT_DOUBLE_EQ(fast.wpm, 300);
}

// When both pauses are set, the tooltip names the recording's. The pace text cuts the fraction off
// instead of rounding, so 142.7 reads "142 wpm", and manual mode shows "Manual" in its place.
TEST(TeleprompterRulesTest, ControlsNameThePauseThatHoldsTheScript) {
  struct Case {
    const char* name;
    TeleprompterMode mode;
    bool userPaused;
    bool recordingPaused;
    double wpm;
    TeleprompterControls expected;
  };
  const Case cases[] = {
      {"playing",
       TeleprompterMode::automatic,
       false,
       false,
       142.7,
       {false, "pause.fill", "Pause scrolling", "142 wpm"}},
      {"paused by the user",
       TeleprompterMode::automatic,
       true,
       false,
       60,
       {false, "play.fill", "Resume scrolling", "60 wpm"}},
      {"paused with the recording",
       TeleprompterMode::automatic,
       true,
       true,
       60,
       {false, "play.fill", "Paused with the recording", "60 wpm"}},
      {"manual", TeleprompterMode::manual, false, false, 200, {true, "pause.fill", "Pause scrolling", "Manual"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TeleprompterState state;
    state.mode = c.mode;
    state.userPaused = c.userPaused;
    state.recordingPaused = c.recordingPaused;
    state.wpm = c.wpm;
    const auto got = teleprompterControls(state);
    EXPECT_EQ(got.playHidden, c.expected.playHidden);
    EXPECT_EQ(got.playSymbol, c.expected.playSymbol);
    EXPECT_EQ(got.playTooltip, c.expected.playTooltip);
    EXPECT_EQ(got.paceText, c.expected.paceText);
  }
}

// The share is measured on each screen alone, never summed. The frame from x 600 to 1600 has 400
// of its 1000 points on either screen, 80 percent together, and is still refused. The one at -250
// has 250 of its 500 points on the first screen, which is just enough. The first row lies wholly
// on a screen and fails for its size.
TEST(TeleprompterRulesTest, ASavedFrameIsKeptWhenHalfOfItIsOnOneScreen) {
  // Two work areas with room between them.
  const std::vector<Rect> visible{{0, 0, 1000, 800}, {1200, 0, 1000, 800}};
  struct Case {
    const char* name;
    Rect saved;
    bool kept;
  };
  const Case cases[] = {
      {"too small", {10, 10, 200, 300}, false},
      {"exactly half on one screen", {-250, 100, 500, 200}, true},
      {"40 percent on each of two", {600, 0, 1000, 200}, false},
      {"off every screen", {5000, 5000, 600, 300}, false},
      {"the zero rectangle", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(restoredPanelFrame(c.saved, visible).has_value(), c.kept);
  }
  // The x is (1440 - 560) / 2 = 440, and the y is the second rectangle's 25 plus 8.
  EXPECT_EQ(defaultTeleprompterFrame({0, 0, 1440, 900}, {0, 25, 1440, 875}), (Rect{440, 33, 560, 220}));
  // (1441 - 560) / 2 is 440.5, which is rounded up to a whole point.
  EXPECT_EQ(defaultTeleprompterFrame({0, 0, 1441, 900}, {0, 0, 1441, 900}).x, 441);
}

TEST(TeleprompterRulesTest, FramesAreStoredInTheirTextForm) {
  EXPECT_EQ(rectText({605, 48.5, 560, 220}), "{{605, 48.5}, {560, 220}}");
  EXPECT_EQ(rectFromText("{{605, 48.5}, {560, 220}}"), (Rect{605, 48.5, 560, 220}));
  EXPECT_EQ(rectFromText("{{-20, 3}, {600, 300}}"), (Rect{-20, 3, 600, 300}));
  // A text that is only partly readable gives the zero rectangle, not the numbers read so far.
  // restoredPanelFrame refuses that rectangle, so a damaged entry restores no frame.
  EXPECT_EQ(rectFromText("{{1, 2}, {3}}"), Rect{});
  EXPECT_EQ(rectFromText("nonsense"), Rect{});
}

}  // namespace
}  // namespace kovane::native::panels
