/*
 * Checks how source times become output times: cuts leave kept ranges, speed regions split these
 * into pieces with a rate each, and the map then answers for times, spans and joins. Lengths are
 * rounded to a grid of 600 ticks a second, which is why some expected values are fractions of 600.
 * The worked cases use short ranges, so each result can be followed by hand.
 */
#include <gtest/gtest.h>

#include "render/Ticks.h"
#include "render/TimeMap.h"

namespace kovane::native::render {
namespace {

using Piece = TimeMap::Piece;

TEST(TimeGrid, RoundsHalvesAwayFromZero) {
  // 1/7 s is 85.7 ticks and 1.2345 s is 740.7, so they become 86 and 741.
  EXPECT_EQ(onGrid(1.0 / 7), 86.0 / 600);
  EXPECT_EQ(toTicks(1.2345), 741);
  EXPECT_EQ(toTicks(-0.0025 / 3 * 3), -2);  // -1.5 ticks
  EXPECT_EQ(toTicks(0.0025 / 3 * 3), 2);
}

TEST(KeptRanges, CutsRemoveTheirRanges) {
  struct Case {
    const char* name;
    std::vector<ExportTimeRange> cuts;
    double start, end;
    std::vector<KeptRange> kept;
  };
  // The shortest piece kept lies between 0.4 and 0.6 ms. The 0.6 ms piece is only 0.36 of a tick
  // and still keeps its end at 2.0006, so ranges are not put on the grid at this stage.
  const Case cases[] = {
      {"no cuts", {}, 2, 10, {{2, 10}}},
      {"unsorted cuts", {{4, 6}, {1, 2}}, 0, 10, {{0, 1}, {2, 4}, {6, 10}}},
      {"overlapping cuts merge", {{3, 4}, {3.5, 6}}, 0, 10, {{0, 3}, {6, 10}}},
      {"a cut past the end", {{9, 12}}, 0, 10, {{0, 9}}},
      {"a cut over everything", {{0, 10}}, 0, 10, {}},
      {"a cut over the start", {{-1, 2}}, 0, 10, {{2, 10}}},
      {"0.4 ms between cuts vanish", {{1, 2}, {2.0004, 3}}, 0, 10, {{0, 1}, {3, 10}}},
      {"0.6 ms between cuts stay", {{1, 2}, {2.0006, 3}}, 0, 10, {{0, 1}, {2, 2.0006}, {3, 10}}},
      {"a reversed trim range keeps nothing", {}, 5, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keptRanges(c.cuts, c.start, c.end), c.kept);
  }
}

TEST(TimeMap, PiecesOfSpeedAndRegions) {
  struct Case {
    const char* name;
    std::vector<KeptRange> kept;
    std::vector<ExportSpeedRegion> regions;
    double speed;
    std::vector<Piece> pieces;
  };
  const double nan = std::nan("");
  // One second at speed 7 is rounded to 86 ticks, so the piece's rate becomes 600 / 86, about
  // 6.98, and the next piece starts exactly on a tick. Where regions overlap, the earlier one
  // keeps its whole length: the second, from 4 to 8, only gets 6 to 8.
  const Case cases[] = {
      {"overall speed", {{0, 10}}, {}, 2, {{0, 10, 0, 2}}},
      {"speed 0 is normal speed", {{0, 10}}, {}, 0, {{0, 10, 0, 1}}},
      {"negative speed is normal speed", {{0, 10}}, {}, -3, {{0, 10, 0, 1}}},
      {"NaN speed is normal speed", {{0, 10}}, {}, nan, {{0, 10, 0, 1}}},
      {"one region", {{0, 10}}, {{2, 4, 2}}, 1, {{0, 2, 0, 1}, {2, 4, 2, 2}, {4, 10, 3, 1}}},
      {"a region's length is on the grid", {{0, 10}}, {{0, 1, 7}}, 1, {{0, 1, 0, 600.0 / 86}, {1, 10, 86.0 / 600, 1}}},
      {"overlapping regions",
       {{0, 10}},
       {{2, 6, 2}, {4, 8, 4}},
       1,
       {{0, 2, 0, 1}, {2, 6, 2, 2}, {6, 8, 4, 4}, {8, 10, 4.5, 1}}},
      {"invalid regions are ignored", {{0, 10}}, {{4, 2, 2}, {1, 2, 0}, {1, 2, -1}, {20, 30, 2}}, 1, {{0, 10, 0, 1}}},
      {"a region across a cut",
       {{0, 2}, {5, 10}},
       {{1, 6, 2}},
       1,
       {{0, 1, 0, 1}, {1, 2, 1, 2}, {5, 6, 1.5, 2}, {6, 10, 2, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TimeMap map(c.kept, c.regions, c.speed);
    const auto& pieces = map.pieces();
    // The loop indexes both lists with the same i, so a different count has to end the test here.
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_DOUBLE_EQ(pieces[i].sourceStart, c.pieces[i].sourceStart);
      EXPECT_DOUBLE_EQ(pieces[i].sourceEnd, c.pieces[i].sourceEnd);
      EXPECT_DOUBLE_EQ(pieces[i].outStart, c.pieces[i].outStart);
      EXPECT_DOUBLE_EQ(pieces[i].rate, c.pieces[i].rate);
    }
  }
}

TEST(TimeMap, MapsTimesSpansAndJoins) {
  const TimeMap speed2({{0, 10}}, {}, 2);
  EXPECT_EQ(speed2.outputTime(4), 2);
  EXPECT_EQ(speed2.outputEnd(), 5);
  EXPECT_TRUE(speed2.joins().empty());

  const TimeMap region({{0, 10}}, {{2, 4, 2}}, 1);
  EXPECT_EQ(region.outputTime(3), 2.5);
  EXPECT_EQ(region.outputTime(4), 3);
  EXPECT_TRUE(region.joins().empty());

  // The source jumps from 2 to 5 at output 1.5, the only join; a change of rate alone makes none.
  // The span from 1.5 to 5.5 starts at 1 + 0.5 / 2 = 1.25 and ends at 1.5 + 0.5 / 2 = 1.75.
  const TimeMap cut({{0, 2}, {5, 10}}, {{1, 6, 2}}, 1);
  EXPECT_EQ(cut.joins(), std::vector<double>{1.5});
  EXPECT_FALSE(cut.outputTime(3));
  EXPECT_EQ(cut.outputSpan(1.5, 5.5), (std::pair{1.25, 1.75}));
  EXPECT_FALSE(cut.outputSpan(2.5, 4.5));

  const TimeMap empty;
  EXPECT_FALSE(empty.outputTime(0));
  EXPECT_FALSE(empty.outputSpan(0, 10));
  EXPECT_TRUE(empty.joins().empty());
  EXPECT_EQ(empty.outputEnd(), 0);
}

TEST(SpeedScaleSteps, LatestFirstOnTheCutTimeline) {
  // With 2 to 5 cut out, the region's parts start at 1 and 2 on the joined timeline, each 1 s
  // long. Scaling the later part first leaves the earlier part's start valid.
  EXPECT_EQ(speedScaleSteps({{0, 2}, {5, 10}}, {{1, 6, 2}}), (std::vector<ScaleStep>{{2, 1, 2}, {1, 1, 2}}));
  EXPECT_EQ(speedScaleSteps({{5, 8}, {10, 15}}, {{10, 12, 2}}), (std::vector<ScaleStep>{{3, 2, 2}}));
  EXPECT_TRUE(speedScaleSteps({{0, 10}}, {{2, 4, 1}, {2, 4, 0}, {4, 2, 2}}).empty());
}

}  // namespace
}  // namespace kovane::native::render
