// The pure decisions of the export writers: sizes, GIF settings and trim ranges.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "export/GifExport.h"
#include "export/OutputSettings.h"
#include "export/TrimRange.h"

namespace kovane::native {
namespace {

// Four of the five tests run a table of cases through one function and compare the whole result,
// with SCOPED_TRACE naming the row that failed; the GIF settings test makes its calls directly. No
// case reads media or keeps state between tests, so a failure points at the rule itself. This
// constant feeds the cases for a number that is not one: as a width it gives the smallest size, as
// a trim start it counts as 0.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(ExportRules, PicturesFitTheirBoxNeverLargerAndEven) {
  struct Case {
    PictureSize picture;
    PictureSize box;
    PictureSize out;
  };
  // Sides go down to an even number and stop at 2. The portrait row scales by 1080/1920, so its
  // width of 607.5 becomes 606.
  const Case cases[] = {
      {{3840, 2160}, {1920, 1080}, {1920, 1080}},
      {{1920, 1080}, {3840, 2160}, {1920, 1080}},  // never enlarged
      {{1080, 1920}, {1920, 1080}, {606, 1080}},   // portrait, held by its height
      {{1921, 1081}, {}, {1920, 1080}},            // no box: made even
      {{1, 1}, {960, 540}, {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
    EXPECT_EQ(fitInBox(c.picture, c.box), c.out);
  }
}

TEST(ExportRules, SizeTargetsHoldTheHeightAndTheWidth) {
  struct Case {
    std::int64_t maxHeight;
    double width;
    double height;
    PictureSize out;
  };
  // A height under the limit is kept unless the width passes 4096: 6000x1000 shrinks to 4096 wide,
  // and its 682.7 rows become 682. A zero limit or a NaN width still gives sides of at least 2.
  const Case cases[] = {
      {720, 1920, 1080, {1280, 720}},   {720, 1366, 768, {1280, 720}},   {720, 1080, 1920, {404, 720}},
      {2160, 5120, 2880, {3840, 2160}}, {2160, 6000, 1000, {4096, 682}}, {1080, 1001, 1001, {1000, 1000}},
      {0, 1920, 1080, {2, 2}},          {2160, kNan, 1080, {2, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxHeight) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(targetVideoSize(c.maxHeight, c.width, c.height), c.out);
  }
}

// A value that is absent or not on offer falls back to its default, 15 frames a second or 960
// wide; 12 and 1000 are replaced, not rounded to a neighbour.
TEST(ExportRules, GifSettingsTakeOnlyTheOfferedValues) {
  EXPECT_EQ(gifSettings(std::nullopt, std::nullopt), (GifSettings{15, 960}));
  EXPECT_EQ(gifSettings(12, 1000), (GifSettings{15, 960}));
  EXPECT_EQ(gifSettings(10, 480), (GifSettings{10, 480}));
  EXPECT_EQ(gifSettings(20, 1280), (GifSettings{20, 1280}));
}

TEST(ExportRules, GifSizesFitTheCapsAndKeepOddSides) {
  struct Case {
    PictureSize picture;
    int maxWidth;
    PictureSize gif;
  };
  // Scaled sides round down but stop at 1, not 2: 961x3 at 960 wide leaves 2.997 rows, so 2, while
  // 4000x1 keeps its single row.
  const Case cases[] = {
      {{1920, 1080}, 960, {960, 540}},  {{200, 2000}, 480, {192, 1920}},  // at most four times the width tall
      {{1001, 601}, 1280, {1001, 601}},                                   // within the caps: every column and row kept
      {{1001, 601}, 960, {960, 576}},                                     // scaled: 576.4 rows, never past the cap
      {{961, 3}, 960, {960, 2}},        {{7, 5}, 480, {7, 5}},           {{4000, 1}, 480, {480, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
    EXPECT_EQ(gifSize(c.picture, c.maxWidth), c.gif);
  }
}

TEST(ExportRules, TrimRanges) {
  struct Case {
    const char* name;
    std::optional<double> start;
    std::optional<double> end;
    std::optional<SourceRange> range;  // none: the whole media
    bool fails;
  };
  const Case cases[] = {
      {"no trims", std::nullopt, std::nullopt, std::nullopt, false},
      {"only an end", std::nullopt, 4, SourceRange{0, 4}, false},
      {"an end past the media", 1, 50, SourceRange{1, 10}, false},
      {"a start that is not a number", kNan, 4, SourceRange{0, 4}, false},
      {"a start at the clipped end", 10, 50, std::nullopt, true},
      {"nothing between", 3, 3, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is the media's length in seconds, so an end of 50 is clipped to 10 before
    // the range is checked for being empty.
    auto range = trimRange(c.start, c.end, 10);
    if (c.fails) {
      ASSERT_FALSE(range);
      EXPECT_EQ(range.error().message, "The trim range is empty or outside the media duration");
    } else {
      ASSERT_TRUE(range);
      // The result holds an optional inside a success: "no trims" succeeds with an empty optional,
      // which is not the same as failing.
      EXPECT_EQ(*range, c.range);
    }
  }
}

}  // namespace
}  // namespace kovane::native
