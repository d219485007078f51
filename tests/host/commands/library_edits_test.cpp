/*
 * Runs the commands that alter a finished recording in the library: listing and hiding keystroke
 * labels, going back to the original capture, and adding zooms. Tests set up a recording as a
 * database row plus files on disk, call the command through the registry, then compare the reply,
 * the stored row, the bytes on disk, the export calls and the change events. set_keystrokes
 * replies before its file rebuild is done, so the tests that trigger a rebuild poll for its
 * result; the other commands are checked as soon as they return.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "host/core/test_core.h"
#include "host/database/log_capture.h"
#include "host/platform/test_core.h"
#include "host/support/native_exports.h"
#include "platform/native/invoker.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode keeps the byte count exact, which the file_size check on a restored file relies on.
// The temporary stream closes at the end of the statement, so the content is on disk before a
// command looks for it. The parent directory must already exist.
void write_file(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as an empty string rather than an error, so comparing with known content
// also fails when the file is gone.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// GoogleTest builds a new fixture object for each test, so event and export counts start at zero
// and ids such as rec-1 can be reused.
class LibraryEdits : public ::testing::Test {
 protected:
  LibraryEdits() {
    t.core->native = native;
    for (const auto* dir : {&t.core->paths.keystroke_tracks_dir, &t.core->paths.clean_captures_dir}) {
      fs::create_directories(*dir);
    }
    fs::create_directories(t.tree / "Movies");
  }

  // The name must be registered, since the lookup is dereferenced unchecked. block_on returns once
  // the handler has answered, but work the handler left in the background may still be running.
  // Errors pass through unchanged for error_of to parse.
  CommandResult invoke(const std::string& name, json args) {
    Call call(name, std::move(args), t.core);
    auto result = runtime::block_on(find_command(name)->handler(call));
    // Read back as the page reads the reply.
    if (result) *result = nlohmann::json::parse(result_text(*result));
    return result;
  }
  // An unexpected success is recorded as a failure and yields null, so the caller's comparison
  // fails too instead of touching an error that isn't there.
  json error_of(const CommandResult& result) {
    EXPECT_FALSE(result.has_value()) << result->dump();
    return result ? json() : json::parse(result.error().json_text);
  }
  static json error(const char* code, const std::string& message) { return {{"code", code}, {"message", message}}; }
  std::size_t changes() { return t.host->events_named("library://changed").size(); }

  // A track whose labels 7 and 3 start together, then label 5.
  fs::path add_track(const std::string& id) {
    // The first lines are objects and the last is the array form, time then id then text, so both
    // notations get parsed. Label 7 appears twice, which gives it two steps. The file alone links
    // to nothing: the row needs track_column as well.
    const fs::path path = t.core->paths.keystroke_tracks_dir / (id + ".jsonl");
    write_file(path,
               "{\"t\":1.5,\"id\":7,\"k\":\"Ctrl\"}\n"
               "{\"t\":1.5,\"id\":3,\"k\":\"A\"}\n"
               "{\"t\":1.75,\"id\":7,\"k\":\"Ctrl+S\"}\n"
               "[2.0,5,\"Enter\"]\n");
    return path;
  }
  // A recording whose library file holds "capture"; `columns` sets further columns.
  fs::path add_recording(const std::string& id, const std::string& columns = "") {
    // The text in columns goes into the UPDATE as it is, so callers bring their own SQL quoting.
    // The word "capture" is not a playable video; a test that needs a real render must overwrite
    // the file first.
    const fs::path file = t.tree / "Movies" / (id + ".mp4");
    write_file(file, "capture");
    t.sql("INSERT INTO recordings (id, file_path, title, created_at, updated_at, status) VALUES ('" + id + "', '" +
          file.string() + "', 'Take', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'completed')");
    if (!columns.empty()) t.sql("UPDATE recordings SET " + columns + " WHERE id = '" + id + "'");
    return file;
  }
  // The rest argument holds the remaining JSON members without the outer braces. The path is
  // inserted unescaped, so it must contain no quotes or backslashes.
  std::string track_column(const fs::path& track, std::string_view rest) {
    return "keystroke_track = '{\"path\":\"" + track.string() + "\"," + std::string(rest) + "}'";
  }
  // Asks the command again on each call, so it can be polled while a rebuild runs. The id must
  // exist, because the result is dereferenced unchecked.
  json row(const std::string& id) { return json::parse(result_text(*invoke("get_recording", {{"id", id}}))); }

  // Declaration order matters: events is built from t.core, so t has to come first.
  kovane::testing::TestCore t;
  std::shared_ptr<kovane::testing::ExportingInvoker> native = std::make_shared<kovane::testing::ExportingInvoker>();
  kovane::testing::NativeExportEvents events{t.core};
};

// Labels are ordered by start, then by id: 3 comes before 7 although the file lists 7 first, as
// both start at 1.5, and 5 follows at 2.0. A label's end and text come from its last step, so 7
// ends at 1.75 as "Ctrl+S", while a label with one step starts and ends at the same time.
TEST_F(LibraryEdits, KeystrokeLabelsComeInTrackOrder) {
  const fs::path track = add_track("rec-1");
  add_recording("rec-1", track_column(track, "\"shown\":true,\"hidden\":[],\"baked\":null"));
  auto labels = invoke("get_keystroke_labels", {{"id", "rec-1"}});
  ASSERT_TRUE(labels) << labels.error().json_text;
  const json expected = {
      {"labels",
       {{{"id", 3}, {"start", 1.5}, {"end", 1.5}, {"text", "A"}, {"steps", {{{"t", 1.5}, {"text", "A"}}}}},
        {{"id", 7},
         {"start", 1.5},
         {"end", 1.75},
         {"text", "Ctrl+S"},
         {"steps", {{{"t", 1.5}, {"text", "Ctrl"}}, {{"t", 1.75}, {"text", "Ctrl+S"}}}}},
        {{"id", 5}, {"start", 2.0}, {"end", 2.0}, {"text", "Enter"}, {"steps", {{{"t", 2.0}, {"text", "Enter"}}}}}}}};
  EXPECT_EQ(*labels, expected);

  // An empty track file is still a track: the answer is an empty list, not the NotFound given when
  // there is no track file.
  write_file(track, "");
  EXPECT_EQ(*invoke("get_keystroke_labels", {{"id", "rec-1"}}), (json{{"labels", json::array()}}));
  EXPECT_EQ(changes(), 0u);
}

TEST_F(LibraryEdits, RecordingsWithoutATrackFileAreRefused) {
  add_recording("plain");
  // The path exists but is a directory, so a check for mere existence would wrongly accept it.
  fs::create_directories(t.tree / "folder-track");
  add_recording("folder", track_column(t.tree / "folder-track", "\"shown\":true,\"hidden\":[],\"baked\":null"));
  const std::string long_text =
      "This recording has no keystroke labels to change. They are only kept when Show keystrokes is on while "
      "recording.";
  struct Case {
    std::string id;
    json labels_error;
    json set_error;
  };
  const Case cases[] = {
      {"plain", error("NotFound", "The keystroke track could not be found."), error("InvalidRequest", long_text)},
      {"folder", error("NotFound", "The keystroke track could not be found."), error("InvalidRequest", long_text)},
      {"nobody", error("NotFound", "The item could not be found."), error("NotFound", "The item could not be found.")},
      {"bad.id", error("InvalidRequest", "Invalid identifier."), error("InvalidRequest", "Invalid identifier.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(error_of(invoke("get_keystroke_labels", {{"id", c.id}})), c.labels_error);
    EXPECT_EQ(error_of(invoke("set_keystrokes", {{"id", c.id}, {"shown", true}, {"hidden", json::array()}})),
              c.set_error);
  }
  EXPECT_EQ(changes(), 0u);
}

TEST_F(LibraryEdits, SetKeystrokesKeepsKnownIdsInOrderAndRedrawsTheLibraryFile) {
  const fs::path track = add_track("rec-1");
  // The baked value is the hidden list the library file was last drawn with, and null means no
  // labels are drawn in it. Here it says 5 was left out, which differs from the new choice and so
  // calls for a redraw.
  const fs::path file = add_recording("rec-1", track_column(track, "\"shown\":true,\"hidden\":[],\"baked\":[5]"));
  // The rebuild has to decode this file, so a real clip replaces the placeholder. Three seconds
  // cover the last label at 2.0. ffmpeg with libx264 must be on the PATH, or the test stops here.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=30 -t 3 "
                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" +
                         file.string() + "'")
                            .c_str()),
            0);
  // Read before the command runs, because the rebuild replaces this file.
  const std::string captured = read_file(file);
  // Of 7, 3, 7, 999 the stored list keeps 3, 7: the repeat collapses, 999 is not in the track, and
  // the rest is sorted.
  auto changed = invoke("set_keystrokes", {{"id", "rec-1"}, {"shown", true}, {"hidden", {7, 3, 7, 999}}});
  ASSERT_TRUE(changed) << changed.error().json_text;
  const json stored = {{"path", track.string()}, {"shown", true}, {"hidden", {3, 7}}, {"baked", {5}}};
  EXPECT_EQ((*changed)["keystroke_track"], stored);
  EXPECT_EQ(changes(), 1u);

  // The background rebuild renders the label still shown (5) into the library file and keeps the
  // untouched capture aside.
  ASSERT_TRUE(platform_testing::eventually([&] { return row("rec-1")["keystroke_track"]["baked"] == json{3, 7}; }));
  EXPECT_EQ(native->calls_of("export_video").size(), 1u);
  EXPECT_NE(read_file(file), captured);
  EXPECT_EQ(read_file(t.core->paths.clean_captures_dir / "rec-1.mp4"), captured);
  // The working file beside the recording must not outlive the rebuild.
  EXPECT_FALSE(fs::exists(t.tree / "Movies" / "rec-1.polishing.mp4"));
}

TEST_F(LibraryEdits, HidingEveryDrawnLabelPutsTheCleanCaptureBackInTheBackground) {
  const fs::path track = add_track("rec-1");
  const fs::path clean = t.core->paths.clean_captures_dir / "rec-1.mp4";
  write_file(clean, "clean");
  // An empty baked list means labels were drawn with none hidden, so turning them off leaves
  // nothing to draw and the clean capture can simply be put back.
  const fs::path file = add_recording("rec-1", track_column(track, "\"shown\":true,\"hidden\":[],\"baked\":[]") +
                                                   ", raw_file_path = '" + clean.string() + "'");
  auto changed = invoke("set_keystrokes", {{"id", "rec-1"}, {"shown", false}, {"hidden", json::array()}});
  ASSERT_TRUE(changed) << changed.error().json_text;
  // The answer is the row as the change left it, before the rebuild moves on from it.
  EXPECT_EQ((*changed)["keystroke_track"],
            (json{{"path", track.string()}, {"shown", false}, {"hidden", json::array()}, {"baked", json::array()}}));

  // The second announcement comes from the rebuild, which needed no rendering.
  ASSERT_TRUE(platform_testing::eventually([&] { return changes() == 2; }));
  EXPECT_EQ(read_file(file), "clean");
  EXPECT_FALSE(fs::exists(clean));
  const json after = row("rec-1");
  EXPECT_EQ(after["keystroke_track"]["baked"], nullptr);
  EXPECT_TRUE(native->calls_of("export_video").empty());
}

TEST_F(LibraryEdits, SetKeystrokesChecksItsArgumentsFirst) {
  const fs::path track = add_track("rec-1");
  add_recording("rec-1", track_column(track, "\"shown\":true,\"hidden\":[],\"baked\":null"));
  // The limit counts entries as sent, before repeats collapse: 100001 copies of 3 name a single
  // label and are still refused.
  const json at_limit = json(std::vector<std::uint32_t>(100000, 3));
  const json over_limit = json(std::vector<std::uint32_t>(100001, 3));
  struct Case {
    const char* name;
    json args;
    json error;  // a JSON string: refused by the command layer
  };
  // The unknown id shows the order of the checks: identifier first, then list length, then the
  // row. Passing the limit therefore surfaces as NotFound.
  const Case cases[] = {
      {"100000 ids pass the limit",
       {{"id", "nobody"}, {"shown", true}, {"hidden", at_limit}},
       error("NotFound", "The item could not be found.")},
      {"100001 ids",
       {{"id", "nobody"}, {"shown", true}, {"hidden", over_limit}},
       error("InvalidRequest", "Too many labels.")},
      {"identifier before the limit",
       {{"id", "a_b"}, {"shown", true}, {"hidden", over_limit}},
       error("InvalidRequest", "Invalid identifier.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(invoke("set_keystrokes", c.args)), c.error);
  }
  // Values that do not fit a list of unsigned 32-bit ids: negative, fractional, 4294967296 (one
  // above the maximum), and a bare string instead of a list. The row and track exist, so only the
  // argument can cause the refusal, which arrives as a plain JSON string rather than a code and
  // message.
  for (const json& bad : {json{-1}, json{1.5}, json{4294967296LL}, json("3")}) {
    SCOPED_TRACE(bad.dump());
    auto refused = invoke("set_keystrokes", {{"id", "rec-1"}, {"shown", true}, {"hidden", bad}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(json::parse(refused.error().json_text).is_string()) << refused.error().json_text;
  }
  EXPECT_EQ(changes(), 0u);
}

TEST_F(LibraryEdits, UseOriginalRecordingChecksThenRestores) {
  const fs::path clean = t.core->paths.clean_captures_dir / "zoomed.mp4";
  write_file(clean, "clean");
  const std::string zooms = R"([{"start":1,"end":2,"rect":{"x":0,"y":0,"width":0.5,"height":0.5},"easing":"smooth"}])";
  const fs::path labelled_clean = t.core->paths.clean_captures_dir / "labelled.mp4";
  write_file(labelled_clean, "clean");
  add_recording("plain");
  // A clean capture is on record and on disk, yet the recording is refused because it is not
  // zoomed: the zoomed flag decides, not the presence of a capture.
  add_recording("labels-only", "raw_file_path = '" + labelled_clean.string() + "'");
  add_recording("gone", "zoomed = 1, raw_file_path = '" + (t.tree / "nowhere.mp4").string() + "'");
  const fs::path track = add_track("labelled-zoomed");
  const fs::path labelled_zoomed = add_recording(
      "labelled-zoomed", "zoomed = 1, baked_zooms = '" + zooms + "', raw_file_path = '" + labelled_clean.string() +
                             "', " + track_column(track, "\"shown\":true,\"hidden\":[],\"baked\":[]"));
  const fs::path zoomed =
      add_recording("zoomed", "zoomed = 1, baked_zooms = '" + zooms + "', raw_file_path = '" + clean.string() + "'");

  struct Case {
    std::string id;
    json error;
  };
  const Case refused[] = {
      {"plain", error("InvalidRequest", "This recording is already the original.")},
      {"labels-only", error("InvalidRequest", "This recording is already the original.")},
      {"gone", error("NotFound", "The original recording file could not be found.")},
      {"nobody", error("NotFound", "The item could not be found.")},
      {"", error("InvalidRequest", "Invalid identifier.")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(error_of(invoke("use_original_recording", {{"id", c.id}})), c.error);
  }
  // Checked before the labelled case below, which does need a render, to show that the refusals
  // come before any export.
  EXPECT_TRUE(native->calls_of("export_video").empty());

  // Its labels still have to be drawn, and its clean capture is no movie to draw them on: nothing
  // changes.
  const json failed = error_of(invoke("use_original_recording", {{"id", "labelled-zoomed"}}));
  EXPECT_EQ(failed["code"], "Internal");
  EXPECT_TRUE(failed["message"].get<std::string>().starts_with("The original could not be restored: ")) << failed;
  EXPECT_EQ(read_file(labelled_zoomed), "capture");
  EXPECT_EQ(row("labelled-zoomed")["zoomed"], true);

  // Nothing else drawn: the clean capture goes back in place without rendering.
  auto restored = invoke("use_original_recording", {{"id", "zoomed"}});
  ASSERT_TRUE(restored) << restored.error().json_text;
  EXPECT_EQ(*restored, nullptr);
  EXPECT_EQ(read_file(zoomed), "clean");
  EXPECT_FALSE(fs::exists(clean));
  const json after = row("zoomed");
  EXPECT_EQ(after["zoomed"], false);
  EXPECT_EQ(after["raw_file_path"], nullptr);
  // Five bytes is the length of "clean"; the replaced "capture" had seven, so the size must follow
  // the restored file.
  EXPECT_EQ(after["file_size"], 5);
  EXPECT_EQ(changes(), 0u);
}

TEST_F(LibraryEdits, AddZoomsAnswersWithTheOutcomeOfThePass) {
  add_recording("zoomed", "zoomed = 1");
  add_recording("plain");
  const fs::path cursor = t.tree / "cursor.jsonl";
  write_file(cursor, "{\"t\":5,\"x\":0.3,\"y\":0.4,\"down\":\"left\"}\n");
  add_recording("clicked", "duration = 20, cursor_track_path = '" + cursor.string() + "'");
  struct Case {
    std::string id;
    // The outcome string in the first loop, the error code in the second.
    const char* answer;
  };
  // "failed": the renderer of this build does not draw zooms yet; the file stays as it was.
  for (const Case& c : {Case{"zoomed", "nothing_to_do"}, Case{"plain", "nothing_to_do"}, Case{"clicked", "failed"}}) {
    SCOPED_TRACE(c.id);
    auto answered = invoke("add_zooms", {{"id", c.id}});
    ASSERT_TRUE(answered) << answered.error().json_text;
    EXPECT_EQ(*answered, c.answer);
  }
  for (const Case& c : {Case{"nobody", "NotFound"}, Case{"bad id", "InvalidRequest"}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(error_of(invoke("add_zooms", {{"id", c.id}}))["code"], c.answer);
  }
  // The single export belongs to the clicked recording, so the nothing_to_do cases ended without
  // reaching the renderer.
  EXPECT_EQ(native->calls_of("export_video").size(), 1u);
  EXPECT_EQ(read_file(t.tree / "Movies" / "clicked.mp4"), "capture");
  EXPECT_EQ(changes(), 0u);
}

}  // namespace
}  // namespace kovane::commands
