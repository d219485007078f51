#include "keystrokes/track.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "host/core/temp_tree.h"
#include "host/database/log_capture.h"

namespace kovane::keystrokes {
namespace {

TEST(KeystrokeTrack, AnExportDrawsTheTrackOnlyWhenALabelIsLeftToDraw) {
  testing::TempTree tree;
  const auto labels = (tree / "labels.jsonl").string();
  std::ofstream(labels) << "{\"t\":1,\"id\":1,\"k\":\"A\"}\n{\"t\":2,\"id\":2,\"k\":\"B\"}\n[3,3,\"C\"]\n";
  const auto empty = (tree / "empty.jsonl").string();
  std::ofstream(empty) << "";
  const auto fifo = (tree / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::optional<database::KeystrokeTrack> track;
    std::optional<ExportKeystrokes> expected;
  };
  const Case cases[] = {
      {"no track", std::nullopt, std::nullopt},
      {"not shown", database::KeystrokeTrack{labels, false, {}, {}}, std::nullopt},
      {"file gone", database::KeystrokeTrack{(tree / "gone").string(), true, {}, {}}, std::nullopt},
      {"not a regular file", database::KeystrokeTrack{fifo, true, {}, {}}, std::nullopt},
      {"no labels", database::KeystrokeTrack{empty, true, {}, {}}, std::nullopt},
      {"every label hidden", database::KeystrokeTrack{labels, true, {3, 2, 1}, {}}, std::nullopt},
      {"one label left", database::KeystrokeTrack{labels, true, {1, 3}, std::vector<std::uint32_t>{2}},
       ExportKeystrokes{labels, {1, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    database::Recording recording;
    recording.id = "rec-1";
    recording.keystroke_track = c.track;
    EXPECT_EQ(read_track_or_warn(recording), c.expected);
    EXPECT_TRUE(log.messages_of("kovane_capture_lib::keystrokes").empty());
  }
}

}  // namespace
}  // namespace kovane::keystrokes
