/*
 * Covers the two steps from recognised speech to captions on screen. Timed word pieces are first
 * gathered into lines, in the recording's time; the lines are then carried through a TimeMap,
 * which removes cuts and applies speed. Text is trimmed and blank text dropped in both steps.
 */
#include <gtest/gtest.h>

#include "render/Captions.h"

namespace kovane::native::render {
namespace {

using Lines = std::vector<ExportCaptionSegment>;

// The sizes are asserted first, since the loop indexes both lists. Times get a tolerance of 1e-3
// because the expected ones are rounded, such as 5.833.
void expectLines(const Lines& got, const Lines& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_NEAR(got[i].start, want[i].start, 1e-3);
    EXPECT_NEAR(got[i].end, want[i].end, 1e-3);
  }
}

TEST(CaptionSegmentation, LinesFromRecognisedWords) {
  const std::string word100(100, 'x');
  struct Case {
    const char* name;
    std::vector<RecognizedPiece> pieces;
    Lines lines;
  };
  // A divided piece shares its time by characters, the leading space included: "one two three"
  // takes 14 of 24 characters, so 10 s × 14 / 24 = 5.833, and 85 of 101 characters of 2 s give
  // 1.683. A short line is stretched to 0.3 s, but only up to the next line's start; one that
  // stays too short is merged with a neighbour. In the sorting case the line ends at 1.2, the
  // latest end, not that of its last piece.
  const Case cases[] = {
      {"a full stop closes the line",
       {{" Hello", 0, 0.4}, {" world.", 0.5, 0.9}, {" Next", 1.0, 1.3}},
       {{0, 0.9, "Hello world."}, {1.0, 1.3, "Next"}}},
      {"a pause over 0.8 s", {{" one", 0, 0.5}, {" two", 1.4, 1.8}}, {{0, 0.5, "one"}, {1.4, 1.8, "two"}}},
      {"a pause of exactly 0.8 s", {{" one", 0, 0.5}, {" two", 1.3, 1.8}}, {{0, 1.8, "one two"}}},
      {"no leading spaces glue words", {{"Hello", 0, 0.4}, {"world", 0.5, 0.9}}, {{0, 0.9, "Helloworld"}}},
      {"a piece longer than 6 s is shared out",
       {{" one two three four five", 0, 10}},
       {{0, 5.833, "one two three"}, {5.833, 10, "four five"}}},
      {"one very long word",
       {{" " + word100, 0, 2}},
       {{0, 1.683, std::string(84, 'x')}, {1.683, 2, std::string(16, 'x')}}},
      {"one long word over 6 s stays whole", {{" hello", 0, 7}}, {{0, 7, "hello"}}},
      {"a piece without length is repaired", {{" a", 1.0, 1.0}, {" b", 1.1, 1.5}}, {{1.0, 1.5, "a b"}}},
      {"a short line is stretched",
       {{" a", 0, 0.1}, {" b.", 0.2, 0.25}, {" c", 2.0, 2.5}},
       {{0, 0.3, "a b."}, {2.0, 2.5, "c"}}},
      {"a too short first line is carried", {{" a.", 0, 0.02}, {" b.", 0.03, 0.5}}, {{0, 0.5, "a. b."}}},
      {"a too short line joins the one before",
       {{" x.", 0, 1.0}, {" a.", 1.0, 1.02}, {" b.", 1.03, 1.5}},
       {{0, 1.03, "x. a."}, {1.03, 1.5, "b."}}},
      {"pieces are sorted, equal starts keep their order",
       {{" b", 1, 1.2}, {" a", 0, 0.2}, {" c", 1, 1.1}},
       {{0, 1.2, "a b c"}}},
      {"a NaN start disappears", {{" gone", std::nan(""), 1}, {" kept", 0, 1}}, {{0, 1, "kept"}}},
      {"blank pieces only", {{"  ", 0, 1}, {"\n", 1, 2}}, {}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectLines(captionSegments(c.pieces), c.lines);
  }
}

TEST(CaptionPlacement, ThroughTheTimeMap) {
  // Source 11 to 13 s is cut, so later times move 2 s earlier. The first caption is trimmed at the
  // cut, the second lies wholly inside it and goes, and the third spans it: 14 becomes 12.
  const TimeMap cut({{0, 11}, {13, 30}}, {}, 1);
  const auto placed =
      placeCaptions({{10, 12, " across "}, {11.2, 12.8, "inside"}, {10.5, 14, "x"}, {0, 1, " \n"}}, cut);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0], (PlacedCaption{"across", 10, 11}));
  EXPECT_EQ(placed[1], (PlacedCaption{"x", 10.5, 12}));
  // Double speed halves both times.
  const auto fast = placeCaptions({{4, 8, "a"}}, TimeMap({{0, 30}}, {}, 2));
  EXPECT_EQ(fast[0], (PlacedCaption{"a", 2, 4}));
}

}  // namespace
}  // namespace kovane::native::render
