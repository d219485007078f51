/*
 * Follows keystroke labels from the track file to the screen. The writer turns each label state
 * into one JSON line and appends it; the reader parses lines back into events, groups them by id,
 * maps them through the cuts of the edit and picks what is visible at a given time. A label is
 * therefore a list of states sharing an id, and the newest state up to a time supplies its text.
 * Writing happens with the writer's lock held by the caller.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bridge/TrackNumber.h"
#include "render/KeystrokeLabels.h"
#include "render/KeystrokeTrackWriter.h"

namespace kovane::native::render {
namespace {

namespace fs = std::filesystem;

class KeystrokeTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests running in parallel out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("kovane-keys-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST(TrackNumber, FourDecimalsWithoutTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  // Rounding comes before the sign is settled, so -0.00001 gives "0" and not "-0". NaN and
  // infinity also become "0", since JSON has no notation for them.
  const Case cases[] = {{1.5, "1.5"},          {2.0, "2"},       {0.00004, "0"},      {-0.00001, "0"},
                        {12.34567, "12.3457"}, {-3.25, "-3.25"}, {1e9, "1000000000"}, {std::nan(""), "0"},
                        {INFINITY, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatTrackNumber(c.value), c.text);
  }
}

TEST(KeystrokeTrackLine, EscapesAndReadsBack) {
  struct Case {
    std::int64_t id;
    std::string label;
    double time;
    std::string line;
  };
  // Quotes and backslashes are escaped, the tab and newline are dropped, and text outside ASCII
  // stays as raw UTF-8. A raw newline in a label would split its record, as the track holds one
  // record per line.
  const Case cases[] = {
      {1, "Ctrl C", 2.0, R"({"t":2,"id":1,"k":"Ctrl C"})"},
      {2, "a\tb\nc", 0.00004, R"({"t":0,"id":2,"k":"abc"})"},
      {3, R"(say "hi")", 1.5, R"({"t":1.5,"id":3,"k":"say \"hi\""})"},
      {4, R"(back\slash)", 12.34567, R"({"t":12.3457,"id":4,"k":"back\\slash"})"},
      {5, "Café ⌘⇧", 1, "{\"t\":1,\"id\":5,\"k\":\"Café ⌘⇧\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto line = KeystrokeTrackWriter::line(c.id, c.label, c.time);
    EXPECT_EQ(line, c.line);
    auto event = parseKeystrokeLine(line);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->id, c.id);
    // What any JSON reader sees is the label without its control characters.
    EXPECT_EQ(nlohmann::json::parse(line)["k"], event->label);
  }
}

TEST_F(KeystrokeTrackTest, NewFileIsPrivateAndAnExistingOneIsAppendedTo) {
  const auto path = dir_ / "keystrokes.jsonl";
  {
    auto writer = KeystrokeTrackWriter::open(path);
    ASSERT_TRUE(writer) << writer.error().message;
    EXPECT_TRUE((*writer)->createdFile());
    // Declared after the writer, the guard is destroyed first and unlocks while the writer still
    // exists. line() returns no line end, so the caller adds it.
    std::lock_guard guard((*writer)->lock());
    (*writer)->write(KeystrokeTrackWriter::line(1, "A", 0.5) + "\n");
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  {
    auto writer = KeystrokeTrackWriter::open(path);
    ASSERT_TRUE(writer);
    EXPECT_FALSE((*writer)->createdFile());
    {
      std::lock_guard guard((*writer)->lock());
      (*writer)->write(KeystrokeTrackWriter::line(1, "AB", 0.75) + "\n");
    }
    (*writer)->close();
    // A write after close() does not fail visibly: the line is counted as lost, and the file
    // compared below does not contain it.
    std::lock_guard guard((*writer)->lock());
    (*writer)->write("lost\n");
    EXPECT_EQ((*writer)->lostLines(), 1u);
  }
  EXPECT_EQ(read(path), "{\"t\":0.5,\"id\":1,\"k\":\"A\"}\n{\"t\":0.75,\"id\":1,\"k\":\"AB\"}\n");
}

TEST_F(KeystrokeTrackTest, OnlyRegularFilesAreTracks) {
  const auto fifo = dir_ / "fifo";
  // Opening a FIFO for writing normally blocks until a reader appears, so a plain open would hang
  // this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto writer = KeystrokeTrackWriter::open(fifo);
  EXPECT_FALSE(writer);
  EXPECT_FALSE(KeystrokeTrackWriter::open(dir_));
  auto missingFolder = KeystrokeTrackWriter::open(dir_ / "missing" / "keystrokes.jsonl");
  ASSERT_FALSE(missingFolder);
  EXPECT_EQ(missingFolder.error(), NativeError(ErrorCode::exportFailed, "Could not create the keystroke track file"));

  // At export a FIFO in place of the track leaves the labels out instead of waiting for a writer.
  VideoEditsParams edits;
  edits.keystrokes = ExportKeystrokes{fifo.string(), {}};
  EXPECT_TRUE(loadKeystrokeLabels(edits, TimeMap({{0, 10}}, {}, 1)).empty());
}

TEST(KeystrokeTrackReading, SkipsWhatIsNotALabelState) {
  const std::string track =
      "{\"t\":1,\"id\":1.5,\"k\":\"x\"}\n"
      "{\"t\":1,\"id\":2,\"k\":\"\"}\n"
      "{\"t\":\"1\",\"id\":3,\"k\":\"x\"}\n"
      "\n"
      "not json\n"
      "{\"t\":2,\"id\":4.0,\"k\":\"four\",\"extra\":true}\n"
      "{\"t\":1,\"id\":5,\"k\":\"five\"}";
  // An id must be a whole number, so 4.0 passes and 1.5 does not. A bad line costs only itself,
  // unknown keys are ignored, and the last line needs no line end.
  const auto labels = parseKeystrokeTrack(track);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0], (KeystrokeLabel{5, {{1, 5, "five"}}}));
  EXPECT_EQ(labels[1], (KeystrokeLabel{4, {{2, 4, "four"}}}));
}

TEST(KeystrokeTrackReading, GroupsByIdAndOrdersByFirstTime) {
  // Each event is time, id, label. Id 2 arrives at 3, 2 and 0.5 and is sorted to "b0", "bb", "b",
  // so its first time, 0.5, puts it ahead of the others.
  const auto labels = groupKeystrokeEvents({{3, 2, "b"}, {1, 9, "x"}, {1, 7, "y"}, {2, 2, "bb"}, {0.5, 2, "b0"}});
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].id, 2);
  EXPECT_EQ(labels[0].events.front().label, "b0");
  EXPECT_EQ(labels[0].events.back().label, "b");
  EXPECT_EQ(labels[1].id, 7);  // ties at t 1 go by id
  EXPECT_EQ(labels[2].id, 9);
}

TEST(KeystrokeLabels, PlacingDropsHiddenAndCutEvents) {
  const TimeMap map({{0, 2}, {4, 10}}, {}, 1);  // 2...4 s are cut
  const std::vector<KeystrokeLabel> labels = {{1, {{1, 1, "a"}}},
                                              {2, {{3, 2, "gone"}}},
                                              {3, {{2, 3, "edge"}, {3, 3, "cut"}, {5, 3, "kept"}}},
                                              {4, {{6, 4, "h"}}}};
  // Id 4 is hidden and id 2 lies wholly in the cut, so both vanish. Id 3 loses only its state at 3
  // s; the one at 5 s moves to 3 s because 2 s were removed before it, and the one exactly on the
  // edge at 2 s stays.
  const auto placed = placeKeystrokeLabels(labels, {4}, map);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0], (KeystrokeLabel{1, {{1, 1, "a"}}}));
  EXPECT_EQ(placed[1], (KeystrokeLabel{3, {{2, 3, "edge"}, {3, 3, "kept"}}}));
}

TEST(KeystrokeLabels, VisibleForOnePointSixSecondsAtMostThree) {
  const std::vector<KeystrokeLabel> one = {{1, {{10, 1, "A"}, {11, 1, "AB"}}}};
  struct Case {
    double t;
    std::vector<VisibleLabel> visible;
  };
  // The 1.6 s run from the latest state, 11 s, and not from the first at 10 s. The last 0.3 s fade
  // out: 12.45 is halfway between 12.3 and 12.6, hence 0.5. At 12.6 the label is still listed with
  // opacity 0, and just after that it is gone.
  const Case cases[] = {
      {9.9, {}}, {10.5, {{"A", 1}}}, {12.3, {{"AB", 1}}}, {12.45, {{"AB", 0.5}}}, {12.6, {{"AB", 0}}}, {12.61, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const auto visible = keystrokeLabels(one, c.t);
    ASSERT_EQ(visible.size(), c.visible.size());
    for (std::size_t i = 0; i < visible.size(); ++i) {
      EXPECT_EQ(visible[i].text, c.visible[i].text);
      EXPECT_NEAR(visible[i].opacity, c.visible[i].opacity, 1e-9);
    }
  }
  const std::vector<KeystrokeLabel> four = {
      {1, {{1, 1, "1"}}}, {2, {{1.1, 2, "2"}}}, {3, {{1.2, 3, "3"}}}, {4, {{1.3, 4, "4"}}}};
  // All four are still within their time at 1.5 s; the oldest gives way, and the rest stay ordered
  // from oldest to newest.
  EXPECT_EQ(keystrokeLabels(four, 1.5), (std::vector<VisibleLabel>{{"2", 1}, {"3", 1}, {"4", 1}}));
}

}  // namespace
}  // namespace kovane::native::render
