/*
 * Checks when a recording's keystroke track is handed on for drawing and when a warning is logged
 * instead. Each row of a table gives a track and the label ids its reader returns, and
 * read_track_or_warn is run on a recording built from them. The result and the captured log
 * messages are then compared with the row.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/core/temp_tree.h"
#include "host/database/log_capture.h"
#include "video/keystroke_fill.h"

namespace kovane::video {
namespace {

// Media analysis reads the labels of a track file; here the labels are given.
class GivenLabels : public KeystrokeLabelReader {
 public:
  // Takes a whole result, so a case can supply ids or an error; the path passed to label_ids is
  // ignored.
  explicit GivenLabels(AppResult<std::vector<std::uint32_t>> ids) : ids_(std::move(ids)) {}
  AppResult<std::vector<std::uint32_t>> label_ids(const std::string&) const override { return ids_; }

 private:
  AppResult<std::vector<std::uint32_t>> ids_;
};

TEST(KeystrokeFill, GivesTheTrackOnlyWhenALabelIsLeftToDraw) {
  testing::TempTree tree;
  const auto file = tree.write("keystrokes.jsonl").string();
  const auto fifo = (tree / "pipe").string();
  // A named pipe exists on disk without being a regular file, so its case fails if only existence
  // is checked.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const AppResult<std::vector<std::uint32_t>> labels = std::vector<std::uint32_t>{1, 2, 3};
  const AppResult<std::vector<std::uint32_t>> unreadable = std::unexpected(AppError::make(AppErrorCode::Io, "broken"));
  struct Case {
    const char* name;
    std::optional<database::KeystrokeTrack> track;
    AppResult<std::vector<std::uint32_t>> ids;
    std::optional<ExportKeystrokes> expected;
    bool warned;
  };
  // In the last row, labels 1, 2 and 3 less the hidden 1 and 3 leave 2, so the track is given
  // together with its hidden list. The row before hides 3, 2, 1 against labels 1, 2, 3, so order
  // must not matter.
  const Case cases[] = {
      {"no track", std::nullopt, labels, std::nullopt, false},
      {"not shown", database::KeystrokeTrack{file, false, {}, {}}, labels, std::nullopt, false},
      {"file gone", database::KeystrokeTrack{(tree / "gone").string(), true, {}, {}}, labels, std::nullopt, false},
      {"not a regular file", database::KeystrokeTrack{fifo, true, {}, {}}, labels, std::nullopt, false},
      {"unreadable", database::KeystrokeTrack{file, true, {}, {}}, unreadable, std::nullopt, true},
      {"no labels", database::KeystrokeTrack{file, true, {}, {}}, std::vector<std::uint32_t>{}, std::nullopt, false},
      {"every label hidden", database::KeystrokeTrack{file, true, {3, 2, 1}, {}}, labels, std::nullopt, false},
      {"one label left", database::KeystrokeTrack{file, true, {1, 3}, std::vector<std::uint32_t>{2}}, labels,
       ExportKeystrokes{file, {1, 3}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created inside the loop so that each case has its own capture.
    testing::LogCapture log;
    database::Recording recording;
    recording.id = "rec-1";
    recording.keystroke_track = c.track;
    EXPECT_EQ(read_track_or_warn(recording, GivenLabels(c.ids)), c.expected);
    const auto warnings = log.messages_of("kovane_capture_lib::keystrokes");
    // The warning names the recording id and the error code, not the error's message "broken".
    EXPECT_EQ(warnings, c.warned ? std::vector<std::string>{"keystroke track unreadable for rec-1: Io"}
                                 : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kovane::video
