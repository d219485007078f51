// The cursor track's lines, its writer and reader, and where the pointer lies in the area.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "capture/CursorTrack.h"
#include "host/database/temp_dir.h"
#include "support/deep_json.h"

namespace kovane::native::capture {
namespace {

// Pins the cursor track down from both ends. A CursorSample becomes one JSON line through
// jsonLine(), a CursorTrackWriter puts such lines in a file, and fromLine() turns a line back into
// a sample. The writer tests compare the file's bytes with the same jsonLine() text they appended,
// so the format itself is checked only by the table of literal lines. The last test covers what
// fills a sample: the pointer's place in the area, the button's name and the shape's name.
TEST(CursorTrack, LinesHaveTheirKeysInOrderAndNumbersShort) {
  struct Case {
    CursorSample sample;
    const char* line;
  };
  // Fractions are cut to four decimals, so 0.41834 gives 0.4183. A tiny negative gives 0 rather
  // than -0, and NaN, which JSON cannot hold, gives 0 too. Empty optionals leave their key out,
  // and "s" comes before "down" although the struct holds it last.
  const Case cases[] = {
      {{1.2, 0.41834, 0.5, "ibeam", "left", std::nullopt, 0.019444},
       R"({"t":1.2,"x":0.4183,"y":0.5,"c":"ibeam","s":0.0194,"down":"left"})"},
      {{0, 1, 0, "arrow", std::nullopt, "right", std::nullopt}, R"({"t":0,"x":1,"y":0,"c":"arrow","up":"right"})"},
      {{12, -0.00001, NAN, "a\\b\"c", std::nullopt, std::nullopt, std::nullopt},
       R"({"t":12,"x":0,"y":0,"c":"a\\b\"c"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.sample.jsonLine(), c.line);
  }
}

TEST(CursorTrack, TheReaderTakesWhatTheRendererNeeds) {
  struct Case {
    std::string line;
    std::optional<CursorSample> sample;
  };
  // Only a line without usable numbers for its place and time is refused: a missing "t" or a "t"
  // in quotes gives nothing. A missing or mistyped "c" falls back to "arrow", a mistyped "s" is
  // dropped, unknown keys are ignored, and x = 1.5 is kept unclamped. The deeply nested value must
  // end in a refusal, not in an exhausted stack.
  const Case cases[] = {
      {R"({"t":1,"x":0,"y":0})", CursorSample{1, 0, 0, "arrow", std::nullopt, std::nullopt, std::nullopt}},
      {R"({"t":0.5,"x":1.5,"y":0.25,"c":"pointing","s":0.02,"down":"left","up":"other","z":1})",
       CursorSample{0.5, 1.5, 0.25, "pointing", "left", "other", 0.02}},
      {R"({"t":0.5,"x":0.1,"y":0.2,"c":7,"s":"big"})",
       CursorSample{0.5, 0.1, 0.2, "arrow", std::nullopt, std::nullopt, std::nullopt}},
      {R"({"t":"1","x":0,"y":0})", std::nullopt},
      {R"({"x":0,"y":0})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {"not json", std::nullopt},
      {R"({"t":1,"x":0,"y":0,"c":)" + kovane::testing::nested_json(100000) + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    // Cut short so that a failure does not print the huge nested line.
    SCOPED_TRACE(c.line.substr(0, 60));
    EXPECT_EQ(CursorSample::fromLine(c.line), c.sample);
  }
}

TEST(CursorTrack, WriterKeepsEveryLineAndAppendsToAnExistingFile) {
  kovane::testing::TempDir dir;
  const auto path = dir / "cursor.jsonl";
  auto writer = CursorTrackWriter::create(path);
  ASSERT_TRUE(writer);
  // Exactly read and write for the owner: the mask keeps every permission bit, so access for group
  // or others fails the test.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string expected;
  // More than one 16 KiB block, then a tail smaller than one.
  for (int i = 0; i < 500; ++i) {
    // Thirty samples a second; at roughly 40 bytes a line, 500 of them pass 16384 bytes, and what
    // is left over has to come out through close().
    const std::string line = CursorSample{i / 30.0, 0.5, 0.5, "arrow", {}, {}, {}}.jsonLine() + "\n";
    expected += line;
    (*writer)->append(line);
  }
  (*writer)->close();
  EXPECT_EQ(kovane::testing::read_bytes(path), expected);

  // A track that is there already goes on after its last line.
  auto again = CursorTrackWriter::create(path);
  ASSERT_TRUE(again);
  // Time 20 lies after the first run's last sample, 499 / 30 = 16.63, so the joined track still
  // runs forward.
  const std::string more = CursorSample{20, 0.25, 0.75, "ibeam", {}, {}, {}}.jsonLine() + "\n";
  (*again)->append(more);
  (*again)->close();
  EXPECT_EQ(kovane::testing::read_bytes(path), expected + more);

  // The writer does not make missing parent directories; it reports an error.
  auto nowhere = CursorTrackWriter::create(dir / "missing" / "cursor.jsonl");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().code, ErrorCode::exportFailed);
  EXPECT_EQ(nowhere.error().message, "Could not create the cursor track file");

  // A link in the track's place is not followed into another file.
  const auto other = dir / "other.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // link is tried.
  std::ofstream(other) << "someone's file";
  std::filesystem::create_symlink(other, dir / "linked.jsonl");
  EXPECT_FALSE(CursorTrackWriter::create(dir / "linked.jsonl"));
  // A refusal alone would not show that the target had been neither truncated nor appended to.
  EXPECT_EQ(kovane::testing::read_bytes(other), "someone's file");
}

// Lines wait in memory for a 16 KiB block, but never longer than a second, so a recording that is
// killed keeps its track up to about then.
TEST(CursorTrack, LinesReachTheFileWithinASecond) {
  kovane::testing::TempDir dir;
  const auto path = dir / "cursor.jsonl";
  auto writer = CursorTrackWriter::create(path);
  ASSERT_TRUE(writer);
  const std::string first = CursorSample{0, 0.5, 0.5, "arrow", {}, {}, {}}.jsonLine() + "\n";
  const std::string second = CursorSample{1, 0.25, 0.5, "arrow", {}, {}, {}}.jsonLine() + "\n";
  (*writer)->append(first);
  // One short line fills no block, so the file exists but is still empty.
  EXPECT_EQ(kovane::testing::read_bytes(path), "");
  std::this_thread::sleep_for(CursorTrackWriter::kLongestWait);
  (*writer)->append(second);
  // Both lines must be there without close(), as a killed recording never reaches it.
  EXPECT_EQ(kovane::testing::read_bytes(path), first + second);
}

TEST(CursorTrack, ThePointerIsPlacedInTheAreaFromItsTopLeft) {
  struct Case {
    std::pair<double, double> point;  // bottom-left origin, y up
    // Measured from the top left with y down, as fractions of the area: the area's top is at y =
    // 50 + 100 = 150, so the point (200, 100) gives (200 - 100) / 200 = 0.5 and (150 - 100) / 100
    // = 0.5. Points on the edges count as inside; one point beyond gives nothing.
    std::optional<std::pair<double, double>> position;
  };
  // An area 200 x 100 at (100, 50).
  const Case cases[] = {
      {{200, 100}, std::pair{0.5, 0.5}}, {{100, 150}, std::pair{0.0, 0.0}}, {{300, 50}, std::pair{1.0, 1.0}},
      {{99, 100}, std::nullopt},         {{200, 151}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point.first);
    EXPECT_EQ(normalizedCursorPosition(c.point, 100, 50, 200, 100), c.position);
  }
  // An area without width has no position, even for a point on its corner, since the fraction
  // would divide by zero.
  EXPECT_EQ(normalizedCursorPosition({0, 0}, 0, 0, 0, 10), std::nullopt);
  EXPECT_EQ(buttonName(0), std::nullopt);
  // The argument is a bit mask, and with several buttons down one name is chosen: left wins over
  // right, and right over the others.
  EXPECT_EQ(buttonName(1 | 2), "left");
  EXPECT_EQ(buttonName(2 | 4), "right");
  EXPECT_EQ(buttonName(8), "other");
  EXPECT_EQ(shapeNameForCursor("xterm"), "ibeam");
  EXPECT_EQ(shapeNameForCursor("hand2"), "pointing");
  EXPECT_EQ(shapeNameForCursor("col-resize"), "resize-h");
  EXPECT_EQ(shapeNameForCursor("left_ptr"), "arrow");
}

}  // namespace
}  // namespace kovane::native::capture
