/*
 * Follows the recorded pointer from a line of JSON to what is drawn. Each line is parsed into a
 * sample, the loader moves sample times into output time and drops those in cuts, and the path
 * sorts them and answers position, motion trail and visibility for a given moment. Only the
 * loading test touches the disk; the others build their paths from samples in memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "render/CursorPath.h"

namespace kovane::native::render {
namespace {

CursorSample at(double t, double x, double y = 0.5) {
  CursorSample s;
  s.t = t;
  s.x = x;
  s.y = y;
  return s;
}

TEST(CursorSample, ReadsTrackLines) {
  auto s = CursorSample::parse(R"({"t":1.5,"x":0.25,"y":0.75,"c":"ibeam","down":"left","s":0.02,"other":1})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->cursor, "ibeam");
  EXPECT_EQ(s->down, "left");
  EXPECT_FALSE(s->up);
  EXPECT_EQ(s->size, 0.02);
  // Only t, x and y are required. An optional field of the wrong type is treated as absent, so the
  // number 5 as a cursor gives the arrow and the line survives.
  auto plain = CursorSample::parse(R"({"t":1,"x":0,"y":0,"c":5,"s":"big"})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->cursor, "arrow");
  EXPECT_FALSE(plain->size);
  for (const char* bad : {R"({"t":1,"x":0})", R"({"t":"1","x":0,"y":0})", "[1,2,3]", "nonsense", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(CursorSample::parse(bad));
  }
}

TEST(CursorPath, NearestSampleAndSmoothing) {
  // The samples are handed over out of order; the path has to sort them before it can look up the
  // nearest.
  const CursorPath path({at(1, 0.1), at(0, 0.0), at(2, 0.2)}, {});
  EXPECT_EQ(path.samples().front().t, 0);
  EXPECT_EQ(path.point(0.5, 0)->x, 0.0);  // halfway takes the earlier sample
  EXPECT_EQ(path.point(0.6, 0)->x, 0.1);
  EXPECT_EQ(path.point(9, 0)->x, 0.2);

  std::vector<CursorSample> dense;
  // The position jumps from 0 to 1 at 0.5 s. At 0.2 s the smoothing reaches only to 0.42 s, so no
  // sample after the jump may leak into the result.
  for (int i = 0; i <= 100; ++i) dense.push_back(at(i * 0.01, i < 50 ? 0.0 : 1.0));
  const CursorPath step(dense, {});
  // Smoothing 1 reaches 0.22 s: around the jump the position blends.
  const double mid = step.point(0.495, 1)->x;
  EXPECT_GT(mid, 0.3);
  EXPECT_LT(mid, 0.7);
  EXPECT_EQ(step.point(0.2, 1)->x, 0.0);
}

TEST(CursorPath, MotionBlurTrail) {
  std::vector<CursorSample> moving;
  for (int i = 0; i <= 100; ++i) moving.push_back(at(i * 0.01, i * 0.05));  // 5 frame widths a second
  const CursorPath fast(moving, {});
  // The trail runs from the faintest ghost to the cursor itself, which comes last with full
  // weight.
  const auto trail = fast.blurTrail(0.5, 0);
  ASSERT_EQ(trail.size(), 5u);
  EXPECT_EQ(trail[0].weight, 0.08);
  EXPECT_EQ(trail[3].weight, 0.45);
  EXPECT_EQ(trail[4].weight, 1.0);
  // A join at 0.48 s lies just behind 0.5 s. The trail must not reach across it into footage from
  // before the cut, so only the cursor is left.
  const CursorPath cut(moving, {0.48});
  EXPECT_EQ(cut.blurTrail(0.5, 0).size(), 1u);
  std::vector<CursorSample> slow;
  // At 0.15 frame widths a second the pointer is too slow for a trail.
  for (int i = 0; i <= 100; ++i) slow.push_back(at(i * 0.01, i * 0.0015));
  EXPECT_EQ(CursorPath(slow, {}).blurTrail(0.5, 0).size(), 1u);
}

TEST(CursorPath, IdleHiding) {
  std::vector<CursorSample> resting;
  // The pointer rests from 10 s to 20 s, so the first sample is the only activity.
  for (int i = 0; i <= 100; ++i) resting.push_back(at(10 + i * 0.1, 0.5));
  const CursorPath path(resting, {});
  ASSERT_EQ(path.activity(), std::vector<double>{10});
  struct Case {
    double t;
    std::optional<double> v;
  };
  // With a 2 s idle limit the cursor fades in over the 0.12 s before activity and out over 0.35 s
  // after the limit: 9.94 and 12.175 are the midpoints. No value means nothing is drawn.
  const Case cases[] = {{9.88, std::nullopt}, {9.94, 0.5}, {10, 1}, {12, 1}, {12.175, 0.5}, {12.35, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    auto v = path.visibility(c.t, 2.0);
    ASSERT_EQ(v.has_value(), c.v.has_value());
    if (v) EXPECT_NEAR(*v, *c.v, 1e-9);
  }
  EXPECT_EQ(path.visibility(50, std::nullopt), 1.0);
}

TEST(CursorPath, LoadingKeepsSamplesInKeptTime) {
  const auto dir = std::filesystem::temp_directory_path() / ("kovane-cursor-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto track = dir / "cursor.jsonl";
  // The blank and the broken line are skipped without failing the load, and the last sample is out
  // of order.
  std::ofstream(track) << "{\"t\":1,\"x\":0.1,\"y\":0.1}\n\nbroken\n{\"t\":3,\"x\":0.3,\"y\":0.3}\n"
                          "{\"t\":4,\"x\":0.4,\"y\":0.4}\n{\"t\":2,\"x\":0.2,\"y\":0.2}\n";
  VideoEditsParams edits;
  edits.cursor = ExportCursor{true, 0};
  const TimeMap map({{0, 2}, {4, 10}}, {}, 1);
  auto path = loadCursorPath(edits, track.string(), map);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->samples().size(), 3u);  // 3 s lies in the cut
  EXPECT_EQ(path->samples()[1].t, 2);     // source 2 s and source 4 s both land at output 2 s
  // No track, drawing switched off and an unreadable file all give no path; the flag is what tells
  // the caller about the last.
  EXPECT_FALSE(loadCursorPath(edits, std::nullopt, map));
  edits.cursor->draw = false;
  EXPECT_FALSE(loadCursorPath(edits, track.string(), map));
  edits.cursor->draw = true;
  bool unreadable = false;
  EXPECT_FALSE(loadCursorPath(edits, (dir / "missing.jsonl").string(), map, &unreadable));
  EXPECT_TRUE(unreadable);
  std::filesystem::remove_all(dir);
}

TEST(CursorShapes, MappedThroughTheTable) {
  EXPECT_EQ(cursorShapeKey("ibeam"), "ibeam");
  EXPECT_EQ(cursorShapeKey("my-own-shape"), "arrow");
}

}  // namespace
}  // namespace kovane::native::render
