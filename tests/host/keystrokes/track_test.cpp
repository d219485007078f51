/*
 * Small keystroke files are written into a temporary folder, and the tests check what is made of
 * them. read_track turns JSON lines into labels or gives an error with a code and a message.
 * read_track_or_warn starts from a recording and gives the export its track, or nothing.
 * keep_track moves a session's file into the library. Three of the tests are tables with a row for
 * each state a file can be in.
 */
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

// The compared parts of a KeystrokeLabel, with the steps cut down to their count, so that one
// EXPECT_EQ checks the whole list and its order.
struct Label {
  std::uint32_t id;
  double start, end;
  std::string text;
  std::size_t steps;
  bool operator==(const Label&) const = default;
};

std::vector<Label> summary(const std::vector<KeystrokeLabel>& labels) {
  std::vector<Label> out;
  for (const auto& l : labels) out.push_back({l.id, l.start, l.end, l.text, l.steps.size()});
  return out;
}

TEST(KeystrokeTrack, ReadsLabelsFromDamagedAndMixedLines) {
  testing::TempTree tree;
  // Dropped without failing the read: text that is no JSON, ids outside 32 bits (-1, and
  // 4294967296, one past the largest), an empty label, a repeated key, an array of two, a time
  // given as text, and an object with text after it. Accepted are CRLF, extra keys, the array
  // form, spaces around an object and a last line without a newline.
  const auto file = tree.write("k.jsonl",
                               "{\"t\":1.2,\"id\":3,\"k\":\"Ctrl+C\"}\r\n"
                               "{\"t\":1,\"id\":3,\"k\":\"Ctrl\",\"extra\":[1]}\n"
                               "[2.5, 7, \"Shift+A\"]\n"
                               "not json\n"
                               "{\"t\":2.5,\"id\":2,\"k\":\"B\"}\n"
                               "{\"t\":3,\"id\":-1,\"k\":\"negative\"}\n"
                               "{\"t\":3,\"id\":4294967296,\"k\":\"too big\"}\n"
                               "{\"t\":3,\"id\":9,\"k\":\"\"}\n"
                               "{\"t\":3,\"id\":9,\"t\":4,\"k\":\"repeated key\"}\n"
                               "[3, 9]\n"
                               "{\"t\":\"3\",\"id\":9,\"k\":\"text time\"}\n"
                               "{\"t\":4,\"id\":8,\"k\":\"last\"} trailing\n"
                               "  {\"t\":5,\"id\":8,\"k\":\"spaced\"}  ");
  auto labels = read_track(file);
  ASSERT_TRUE(labels) << labels.error().display();
  // Label 3 joins two lines that are out of time order: it runs from 1 to 1.2 and has the text of
  // the later one. Labels 2 and 7 both start at 2.5, and the lower id comes first although the
  // file has 7 before it. Label 8 starts at 5 because its line at 4 was dropped.
  EXPECT_EQ(summary(*labels),
            (std::vector<Label>{
                {3, 1, 1.2, "Ctrl+C", 2}, {2, 2.5, 2.5, "B", 1}, {7, 2.5, 2.5, "Shift+A", 1}, {8, 5, 5, "spaced", 1}}));
}

TEST(KeystrokeTrack, FilesThatCannotBeReadAreErrorsNotHangs) {
  testing::TempTree tree;
  const auto fifo = tree / "pipe";
  // Opening a FIFO for reading blocks until something opens it for writing, which nothing here
  // does, so a reader that simply opened the path would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::filesystem::path path;
    AppErrorCode code;
    std::string message;
  };
  // Unlike a line of bad JSON, a bad byte fails the whole file: "\xe9" is followed by a quote
  // instead of a continuation byte, and "\xe2\x8c" is two bytes of a three-byte character, after a
  // first line that is good.
  const Case cases[] = {
      {"missing", tree / "gone.jsonl", AppErrorCode::NotFound, "The file could not be found."},
      {"a FIFO", fifo, AppErrorCode::Io, "A file operation failed (not a regular file)."},
      {"a folder", tree.mkdir("folder"), AppErrorCode::Io, "A file operation failed (not a regular file)."},
      {"not UTF-8", tree.write("latin1.jsonl", "{\"t\":1,\"id\":1,\"k\":\"caf\xe9\"}\n"), AppErrorCode::Io,
       "A file operation failed (stream did not contain valid UTF-8)."},
      {"cut inside a character", tree.write("cut.jsonl", "{\"t\":1,\"id\":1,\"k\":\"A\"}\n\xe2\x8c"), AppErrorCode::Io,
       "A file operation failed (stream did not contain valid UTF-8)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_track(c.path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, c.code);
    EXPECT_EQ(read.error().message, c.message);
  }
}

TEST(KeystrokeTrack, AnOverlongLineIsSkippedAndTheRestStillCounts) {
  testing::TempTree tree;
  // The first line carries 3 << 20 = 3145728 letters. Label 2 comes out only if the reader finds
  // the newline after them and goes on from there.
  std::string text = "{\"t\":1,\"id\":1,\"k\":\"" + std::string(3 << 20, 'x') + "\"}\n{\"t\":2,\"id\":2,\"k\":\"B\"}\n";
  auto labels = read_track(tree.write("long.jsonl", text));
  ASSERT_TRUE(labels);
  EXPECT_EQ(summary(*labels), (std::vector<Label>{{2, 2, 2, "B", 1}}));
}

TEST(KeystrokeTrack, ReadTrackOrWarnGivesTheTrackOnlyWhenALabelIsLeftToDraw) {
  testing::TempTree tree;
  const auto file = tree.write("keystrokes.jsonl",
                               "{\"t\":1,\"id\":1,\"k\":\"A\"}\n{\"t\":2,\"id\":2,\"k\":\"B\"}\n"
                               "{\"t\":3,\"id\":3,\"k\":\"C\"}\n")
                        .string();
  const auto empty = tree.write("empty.jsonl", "").string();
  const auto latin1 = tree.write("latin1.jsonl", "\xff\n").string();
  const auto fifo = (tree / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::optional<database::KeystrokeTrack> track;
    std::optional<ExportKeystrokes> expected;
    bool warned;
  };
  // To read_track both the FIFO and the file with the byte 0xFF are Io errors, but here the FIFO
  // is passed over silently and the other gives a warning. Hidden ids need no order: {3, 2, 1}
  // covers all three labels.
  const Case cases[] = {
      {"no track", std::nullopt, std::nullopt, false},
      {"not shown", database::KeystrokeTrack{file, false, {}, {}}, std::nullopt, false},
      {"file gone", database::KeystrokeTrack{(tree / "gone").string(), true, {}, {}}, std::nullopt, false},
      {"not a regular file", database::KeystrokeTrack{fifo, true, {}, {}}, std::nullopt, false},
      {"unreadable", database::KeystrokeTrack{latin1, true, {}, {}}, std::nullopt, true},
      {"no labels", database::KeystrokeTrack{empty, true, {}, {}}, std::nullopt, false},
      {"every label hidden", database::KeystrokeTrack{file, true, {3, 2, 1}, {}}, std::nullopt, false},
      {"one label left", database::KeystrokeTrack{file, true, {1, 3}, std::vector<std::uint32_t>{2}},
       ExportKeystrokes{file, {1, 3}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    database::Recording recording;
    recording.id = "rec-1";
    recording.keystroke_track = c.track;
    EXPECT_EQ(read_track_or_warn(recording), c.expected);
    EXPECT_EQ(
        log.messages_of("kovane_capture_lib::keystrokes"),
        c.warned ? std::vector<std::string>{"keystroke track unreadable for rec-1: Io"} : std::vector<std::string>{});
  }
}

// Gives the raw bytes. A file that can't be opened gives an empty string, which can't pass for
// "typed" or "earlier".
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
    std::string_view contents = "typed";
  };
  // A source and a file at the destination together are a clash: no track is returned and both
  // files stay. The destination alone counts as a move already done, so its path is returned.
  const Case cases[] = {
      {"moved", true, "", true, false},
      {"no key was pressed: the empty track is deleted, not kept", true, "", false, false, ""},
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
    if (c.source_present) tree.write("session/keystrokes.jsonl", std::string(c.contents));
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
    } else {
      // This holds for the row with a file in place of the folder too, since a path below a plain
      // file counts as not existing.
      EXPECT_FALSE(fs::exists(destination));
    }
  }
}

}  // namespace
}  // namespace kovane::keystrokes
