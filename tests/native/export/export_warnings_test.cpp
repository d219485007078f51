// What a finished export says it left out: the renderer's sentences ride on export_finished as
// "warnings", for a single recording (a movie or a GIF) and for a project, and only when there
// are some.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/export/export_support.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The test sends five exports one after another, each built by one of two lambdas, and reads the
// outcome from the job's last event. One ExportEvents collects for all of them, so every job needs
// its own id. The id is also the output's file name, which lets a case find both its events and
// its file. These sentences are compared word for word, so a change to the renderer's wording must
// be made here too.
constexpr const char* kNoCursor = "The cursor track couldn't be read, so the cursor was not drawn.";
constexpr const char* kNoKeys = "The keystroke track couldn't be read, so no key labels were drawn.";

TEST(ExportWarnings, AFinishedExportCarriesWhatItLeftOutAndNothingElse) {
  testing::ScratchDir dir;
  testing::ExportEvents events;
  // Nothing creates this file; only its path is handed on, so reading the track has to fail.
  const fs::path gone = dir.path() / "gone.jsonl";  // a track deleted after the recording
  const json drawnCursor = testing::edits({{"cursor", {{"draw", true}, {"smoothing", 0}}}});
  const json labels = testing::edits({{"keystrokes", {{"track_path", gone.string()}}}});
  // The missing cursor track goes into every one of these requests, even the plain one, which
  // shows that a track the edits don't draw raises no warning.
  auto video = [&](const std::string& preset, const json& edits, const char* file) {
    return json{{"job_id", file},
                {"input_path", testing::clip("tone.mp4").string()},
                {"output_path", (dir.path() / file).string()},
                {"container", "mp4"},
                {"preset", preset},
                {"edits", edits},
                {"cursor_track_path", gone.string()},
                {"gif_fps", 10},
                {"gif_max_width", 160}};
  };
  // A project carries its edits inside each clip, so the missing keystroke track reaches the
  // renderer through the take's own edits.
  auto project = [&](const json& edits, const char* file) {
    const json take = {
        {"kind", "recording"}, {"input_path", testing::clip("tone.mp4").string()}, {"mute", false}, {"edits", edits}};
    return json{{"job_id", file},
                {"output_path", (dir.path() / file).string()},
                {"container", "mp4"},
                {"preset", "small"},
                {"clips", json::array({take})}};
  };
  struct Case {
    const char* job;
    const char* method;
    json params;
    json warnings;  // null: no "warnings" key
  };
  const Case cases[] = {
      {"plain.mp4", "export_video", video("small", testing::edits(), "plain.mp4"), nullptr},
      {"cursor.mp4", "export_video", video("small", drawnCursor, "cursor.mp4"), json::array({kNoCursor})},
      {"cursor.gif", "export_video", video("gif", drawnCursor, "cursor.gif"), json::array({kNoCursor})},
      {"plain project.mp4", "export_sequence", project(testing::edits(), "plain project.mp4"), nullptr},
      {"labels project.mp4", "export_sequence", project(labels, "labels project.mp4"), json::array({kNoKeys})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    ASSERT_EQ(testing::invoke(c.method, c.params), R"({"ok":true,"result":null})");
    const auto ended = events.ended(c.job);
    // The wait can run out with no event collected, and back() on an empty vector is undefined.
    ASSERT_FALSE(ended.empty());
    ASSERT_EQ(ended.back()["event"], "export_finished") << ended.back().dump();
    const json& data = ended.back()["data"];
    EXPECT_EQ(data["file_size"], fs::file_size(dir.path() / c.job));
    // Without warnings the key itself must be absent; an empty list would fail.
    if (c.warnings.is_null()) {
      EXPECT_FALSE(data.contains("warnings")) << data.dump();
    } else {
      // Whole lists are compared, so a repeated or additional sentence fails as well.
      EXPECT_EQ(data["warnings"], c.warnings);
    }
  }
}

}  // namespace
}  // namespace kovane::native
