#include "keystrokes/track.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/library_paths.h"
#include "host/core/temp_tree.h"
#include "host/database/log_capture.h"

namespace kovane::keystrokes {
namespace {

namespace fs = std::filesystem;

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

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Where the finish keeps a session's typed keys, and what it does when it cannot: the track is
// the user's only copy, so a failed move leaves it in the session folder.
TEST(KeepTrack, MovesTheTrackOrLeavesItWhereItIs) {
  struct Case {
    const char* name;
    bool source_present;
    std::string_view at_destination;  // "" nothing, "file" another file, "folder-is-a-file"
    bool kept;                        // given as the recording's track
    bool stays_in_session;
  };
  const Case cases[] = {
      {"moved", true, "", true, false},
      {"the destination's name is taken", true, "file", false, true},
      {"the tracks folder cannot be made", true, "folder-is-a-file", false, true},
      {"an interrupted finish moved it already", false, "file", true, false},
      {"there is no track", false, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempTree tree;
    LibraryPaths paths = LibraryPaths::under(tree / "data", tree / "cache");
    const fs::path session = tree.mkdir("session");
    const fs::path source = session / "keystrokes.jsonl";
    const fs::path destination = paths.keystroke_tracks_dir / "R1.jsonl";
    if (c.at_destination != "folder-is-a-file") fs::create_directories(paths.keystroke_tracks_dir);
    if (c.source_present) tree.write("session/keystrokes.jsonl", "typed");
    if (c.at_destination == "file") tree.write(fs::relative(destination, tree.root()).string(), "earlier");
    if (c.at_destination == "folder-is-a-file")
      tree.write(fs::relative(paths.keystroke_tracks_dir, tree.root()).string());

    const auto track = keep_track(paths, "R1", session);

    ASSERT_EQ(track.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(track->path, destination.string());
    }
    EXPECT_EQ(fs::exists(source), c.stays_in_session);
    if (c.stays_in_session) {
      EXPECT_EQ(read_file(source), "typed");
    }
    // A file that was there already is never replaced.
    if (c.at_destination == "file") {
      EXPECT_EQ(read_file(destination), "earlier");
    } else if (c.kept) {
      EXPECT_EQ(read_file(destination), "typed");
    }
  }
}

}  // namespace
}  // namespace kovane::keystrokes
