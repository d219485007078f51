/*
 * Checks how a row of the recordings table becomes a Recording and then JSON, and how the JSON
 * writers agree with each other. The row tests share one path: write_file makes files on disk,
 * insert_recording adds a row whose values are SQL expressions, recording_by_id reads it, and a
 * writer's output is compared. Files have to exist before the read, because file_exists, the
 * camera size and the choice of edit file depend on the disk. The tests without the fixture use no
 * database: they pin the status words and hold the list text against the tree writer. The last
 * test covers which file names count as taken.
 */
#include "database/recording.h"

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/recording_json.h"
#include "filesystem/output_paths.h"
#include "library_fixture.h"
#include "log_capture.h"

namespace kovane::database {
namespace {

using testing::LibraryTest;
using testing::LogCapture;
using testing::sql_text;
using Json = nlohmann::ordered_json;

class RecordingRow : public LibraryTest {
 protected:
  Json read_json(const std::string& id) {
    auto recording = recording_by_id(db(), id);
    EXPECT_TRUE(recording.has_value()) << recording.error().display();
    return recording ? write_recording_json<Json>(*recording) : Json();
  }
};

// Every key, in order, with its type; the stored camera track and baked zooms stay out.
TEST_F(RecordingRow, JsonHasEveryKeyInOrder) {
  // The contents are chosen for their length: 5 bytes of screen and 3 of camera give the
  // camera_track_size of 8 expected below. The track files must be there before the read, since a
  // track whose file is gone is left out of the JSON.
  const auto file = write_file("library/take.mp4", "0123456789");
  const auto screen = write_file("camera-tracks/t/screen.mov", "12345");
  const auto camera = write_file("camera-tracks/t/camera.mov", "123");
  const auto keys = write_file("keystroke-tracks/t.jsonl", "{}");
  // fmt takes single braces as placeholders, so each brace that belongs to the JSON is doubled.
  // The range end is stored as 2 but expected back as 2.0, because the track is parsed and written
  // anew instead of being copied through as text.
  const auto camera_track = fmt::format(
      R"({{"screen_path":"{}","camera_path":"{}","width":1920,"height":1080,"mirror":true,)"
      R"("position":"top_left","shape":"rounded_rectangle","size":"large","hidden":[{{"start":1.5,"end":2}}]}})",
      screen, camera);
  // Each value is an SQL expression, so words carry their own quotes, and sql_text makes a literal
  // of a string known only at run time. The row names neither status nor created_at, so the
  // expected text relies on what insert_recording leaves in them.
  insert_recording("take", {{"file_path", sql_text(file)},
                            {"title", "'Take'"},
                            {"duration", "12.5"},
                            {"width", "1920"},
                            {"height", "1080"},
                            {"fps", "60"},
                            {"codec", "'h264'"},
                            {"bitrate", "8000000"},
                            {"file_size", "10"},
                            {"audio_enabled", "1"},
                            {"microphone_enabled", "0"},
                            {"camera_enabled", "1"},
                            {"thumbnail_path", "'/thumbs/take.jpg'"},
                            {"favorite", "1"},
                            {"cursor_track_path", "'/cursor/take.jsonl'"},
                            {"cursor_drawn", "1"},
                            {"raw_file_path", "'/clean/take.mp4'"},
                            {"camera_track", sql_text(camera_track)},
                            {"device_kind", "'phone'"},
                            {"keystroke_track", sql_text(fmt::format(R"({{"path":"{}","baked":[3]}})", keys))},
                            {"zoomed", "1"},
                            {"baked_zooms", "'[]'"},
                            {"updated_at", "'2026-01-02T00:00:00.000Z'"}});

  auto recording = recording_by_id(db(), "take");
  ASSERT_TRUE(recording.has_value());

  // Compared as text, because that also fixes the key order and the form of numbers: an fps of 60
  // must come out as 60.0. The edit file is the raw file here, since the keystroke track has baked
  // labels. The camera track goes in as an argument, which fmt does not scan, so its braces stay
  // single.
  const auto expected = fmt::format(
      R"({{"id":"take","file_path":"{0}","title":"Take","duration_seconds":12.5,"width":1920,"height":1080,)"
      R"("fps":60.0,"codec":"h264","bitrate":8000000,"file_size":10,"audio_enabled":true,)"
      R"("microphone_enabled":false,"camera_enabled":true,"thumbnail_path":"/thumbs/take.jpg",)"
      R"("cursor_track_path":"/cursor/take.jsonl","cursor_drawn":true,"raw_file_path":"/clean/take.mp4",)"
      R"("zoomed":true,"edit_file_path":"/clean/take.mp4","camera_track":{1},"camera_track_size":8,)"
      R"("device_kind":"phone","keystroke_track":{{"path":"{2}","shown":true,"hidden":[],"baked":[3]}},)"
      R"("favorite":true,"status":"completed","file_exists":true,"created_at":"2026-01-01T00:00:00.000Z",)"
      R"("updated_at":"2026-01-02T00:00:00.000Z"}})",
      file,
      R"({"screen_path":")" + screen + R"(","camera_path":")" + camera +
          R"(","width":1920,"height":1080,"mirror":true,"position":"top_left","shape":"rounded_rectangle",)"
          R"("size":"large","hidden":[{"start":1.5,"end":2.0}]})",
      keys);
  EXPECT_EQ(serialize_recording(*recording), expected);
  // The zooms are not in the JSON, so the record itself is checked. A stored '[]' gives a list
  // that is empty, which is not the same as having no list: an empty optional would fail this
  // comparison.
  EXPECT_EQ(recording->baked_zooms, std::vector<ZoomSegment>{});
}

// How each column and file on disk shapes the recording, one case per rule.
TEST_F(RecordingRow, ColumnsAndFilesMapByTheRules) {
  const auto file = write_file("library/a.mp4", "abc");
  const auto screen = write_file("camera/screen.mov", "12345");
  const auto camera = write_file("camera/camera.mov", "123");
  const auto keys = write_file("keys/a.jsonl", "{}");
  // Gives the column value as an SQL literal, so a case can append to it with ||, as the one that
  // adds a second value does. The last placeholder stands right before the closing brace, so an
  // extra that is not empty must begin with its own comma.
  const auto track = [](const std::string& screen_path, const std::string& camera_path, const std::string& extra) {
    return sql_text(fmt::format(R"({{"screen_path":"{}","camera_path":"{}","width":640,"height":480,)"
                                R"("mirror":false,"position":"bottom_right","shape":"circle","size":"small"{}}})",
                                screen_path, camera_path, extra));
  };
  // Only the path is made, not the file, so a track naming it points at nothing on disk.
  const std::string missing = (dir_ / "gone.mov").string();

  // A check gets both the record and its JSON because some rules show in only one of them:
  // stored_camera_track and baked_zooms are not in the JSON, while file_exists and edit_file_path
  // are looked up there.
  struct Case {
    const char* name;
    std::map<std::string, std::string> columns;
    // Some checks capture locals of this test by reference, so the cases must not outlive it.
    std::function<void(const Recording&, const Json&)> check;
  };
  const std::vector<Case> cases{
      {"status word with a capital letter reads as failed",
       {{"status", "'Completed'"}},
       [](const Recording&, const Json& j) { EXPECT_EQ(j["status"], "failed"); }},
      {"deleted rows are still found",
       {{"status", "'deleted'"}},
       [](const Recording&, const Json& j) { EXPECT_EQ(j["status"], "deleted"); }},
      {"negative bitrate and size read as 0",
       {{"bitrate", "-5"}, {"file_size", "-1"}},
       [](const Recording&, const Json& j) {
         // Negative values of these two columns are raised to 0 and the row still reads. A
         // negative width is treated otherwise: it fails the whole read, as the next test shows.
         EXPECT_EQ(j["bitrate"], 0);
         EXPECT_EQ(j["file_size"], 0);
       }},
      {"integer duration and fps are accepted",
       {{"duration", "3"}, {"fps", "30"}},
       [](const Recording& r, const Json&) {
         EXPECT_EQ(r.duration, 3.0);
         EXPECT_EQ(r.fps, 30.0);
       }},
      {"numbers that are not finite are written as null",
       {{"duration", "9e999"}, {"fps", "-9e999"}},
       [](const Recording&, const Json& j) {
         // SQLite reads 9e999 as infinity, since it is beyond the range of a double. JSON has no
         // number for that, so the key stays and its value becomes null.
         EXPECT_TRUE(j["duration_seconds"].is_null());
         EXPECT_TRUE(j["fps"].is_null());
       }},
      {"a directory is not an existing file",
       {{"file_path", sql_text(dir_.path().string())}},
       [](const Recording&, const Json& j) { EXPECT_EQ(j["file_exists"], false); }},
      {"a regular file exists",
       {{"file_path", sql_text(file)}},
       [](const Recording&, const Json& j) { EXPECT_EQ(j["file_exists"], true); }},
      {"nothing optional gives nulls and a zero camera size",
       {},
       [](const Recording& r, const Json& j) {
         // The keys must be present with null, not left out: the JSON is const here, and
         // operator[] on a const object does not add a missing key.
         for (const char* key : {"thumbnail_path", "cursor_track_path", "raw_file_path", "device_kind", "camera_track",
                                 "keystroke_track"}) {
           EXPECT_TRUE(j[key].is_null()) << key;
         }
         EXPECT_EQ(j["camera_track_size"], 0);
         // With no raw file and no labels there is nothing else to edit from, so the library file
         // itself is given.
         EXPECT_EQ(j["edit_file_path"], r.file_path);
       }},
      {"an empty camera track object is no track at all",
       {{"camera_track", "'{}'"}},
       [](const Recording& r, const Json& j) {
         // The text is valid JSON but lacks the keys a track needs, so even the stored form is
         // empty. A track whose file is gone differs in that point: its stored form remains.
         EXPECT_TRUE(j["camera_track"].is_null());
         EXPECT_FALSE(r.stored_camera_track.has_value());
         EXPECT_EQ(j["camera_track_size"], 0);
       }},
      {"a camera track without hidden has an empty list and both sizes",
       {{"camera_track", track(screen, camera, "")}},
       [](const Recording&, const Json& j) {
         // A list left out of the stored text is written as [], not as null. The size is the 5
         // bytes of the screen file plus the 3 of the camera file.
         EXPECT_EQ(j["camera_track"]["hidden"], Json::array());
         EXPECT_EQ(j["camera_track_size"], 8);
       }},
      {"a camera track whose camera file is gone is kept only as stored",
       {{"camera_track", track(screen, missing, "")}},
       [&](const Recording& r, const Json& j) {
         // One missing file is enough to drop the track: the screen file still exists, yet its 5
         // bytes are not counted either. The record keeps the parsed track with the path that no
         // longer leads anywhere.
         EXPECT_TRUE(j["camera_track"].is_null());
         EXPECT_EQ(j["camera_track_size"], 0);
         ASSERT_TRUE(r.stored_camera_track.has_value());
         EXPECT_EQ(r.stored_camera_track->camera_path, missing);
       }},
      {"a camera track followed by another value is ignored",
       {{"camera_track", track(screen, camera, "") + " || ' 1'"}},
       [](const Recording& r, const Json&) { EXPECT_FALSE(r.stored_camera_track.has_value()); }},
      {"a keystroke track of only its path takes the defaults and keeps the library file",
       {{"keystroke_track", sql_text(fmt::format(R"({{"path":"{}"}})", keys))}, {"raw_file_path", "'/clean/a.mp4'"}},
       [&](const Recording& r, const Json& j) {
         // The defaults are shown true, an empty hidden list and baked null. With baked null no
         // labels were drawn in, so a raw file being set does not make it the edit file.
         EXPECT_EQ(j["keystroke_track"],
                   (Json{{"path", keys}, {"shown", true}, {"hidden", Json::array()}, {"baked", nullptr}}));
         EXPECT_EQ(j["edit_file_path"], r.file_path);
       }},
      {"labels drawn in, even none, make the clean capture the edit file",
       {{"keystroke_track", sql_text(fmt::format(R"({{"path":"{}","baked":[]}})", keys))},
        {"raw_file_path", "'/clean/a.mp4'"}},
       [](const Recording&, const Json& j) { EXPECT_EQ(j["edit_file_path"], "/clean/a.mp4"); }},
      {"a keystroke track whose file is gone is dropped",
       {{"keystroke_track", sql_text(fmt::format(R"({{"path":"{}","baked":[]}})", missing))},
        {"raw_file_path", "'/clean/a.mp4'"}},
       [](const Recording& r, const Json& j) {
         // The columns match the case before except for the missing keystroke file. With the track
         // dropped, its baked list no longer counts, and the edit file goes back to file_path
         // although raw_file_path is still set.
         EXPECT_TRUE(j["keystroke_track"].is_null());
         EXPECT_EQ(j["edit_file_path"], r.file_path);
       }},
      {"baked zooms are read",
       {{"baked_zooms",
         R"('[{"start":1,"end":2.5,"rect":{"x":0.1,"y":0.2,"width":0.5,"height":0.5},"easing":"linear"}]')"}},
       [](const Recording& r, const Json&) {
         // A failed ASSERT returns from this lambda only, so the loop goes on to the next case. It
         // has to come before the dereference below.
         ASSERT_TRUE(r.baked_zooms.has_value());
         // The inner braces fill the rectangle in the order x, y, width, height.
         EXPECT_EQ(*r.baked_zooms, (std::vector<ZoomSegment>{{1, 2.5, {0.1, 0.2, 0.5, 0.5}, ExportEasing::Linear}}));
       }},
      {"a zoom with an unknown easing drops the whole list",
       {{"baked_zooms", R"('[{"start":1,"end":2,"rect":{"x":0,"y":0,"width":1,"height":1},"easing":"bounce"}]')"},
        {"title", "'Still read'"}},
       [](const Recording& r, const Json& j) {
         // A list that cannot be read costs only itself, and the title proves that the rest of the
         // row came through. Contrast the columns in the next test, where one bad value fails the
         // row.
         EXPECT_FALSE(r.baked_zooms.has_value());
         EXPECT_EQ(j["title"], "Still read");
       }},
  };
  // Some cases hold rows the schema's checks would refuse today, as a damaged file might.
  exec("PRAGMA ignore_check_constraints = ON");
  // Rows are not removed between cases, so each case needs an id of its own.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "case-" + std::to_string(n++);
    insert_recording(id, c.columns);
    auto recording = recording_by_id(db(), id);
    // The streamed text is built only when the assertion fails, so error() is not called on a good
    // result. A failure here ends the whole test, unlike one inside a check.
    ASSERT_TRUE(recording.has_value()) << recording.error().display();
    c.check(*recording, write_recording_json<Json>(*recording));
  }
}

TEST_F(RecordingRow, ColumnThatCannotBeReadFailsTheWholeRead) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> columns;
  };
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number holds. The byte ff
  // never occurs in UTF-8, and the cast stores the bytes as text, so it is the encoding that fails
  // and not the column type. The blob case is the reverse: the type alone is wrong.
  const Case cases[] = {
      {"negative width", {{"width", "-1"}}},
      {"height beyond 32 bits", {{"height", "4294967296"}}},
      {"text in bitrate", {{"bitrate", "'fast'"}}},
      {"real in a flag", {{"favorite", "0.5"}}},
      {"title that is not UTF-8", {{"title", "CAST(x'66ff6f' AS TEXT)"}}},
      {"blob in a path", {{"thumbnail_path", "x'00'"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "bad-" + std::to_string(n++);
    insert_recording(id, c.columns);
    // Made anew for each case and after the insert, so that only the lines of this one read are
    // counted.
    LogCapture logs;
    auto recording = recording_by_id(db(), id);
    ASSERT_FALSE(recording.has_value());
    // Code and message are the same whatever the cause, so a caller cannot tell the cases apart by
    // them.
    EXPECT_EQ(recording.error().code, AppErrorCode::Database);
    EXPECT_EQ(recording.error().message, "The library database reported an error.");
    EXPECT_EQ(logs.messages_of("kovane_capture_lib::errors").size(), 1u);
  }
}

// An id that is not there is an ordinary answer, so it has its own code. The log is checked across
// all lines, not just those of the errors target.
TEST_F(RecordingRow, UnknownIdIsNotFoundWithoutALogLine) {
  LogCapture logs;
  auto recording = recording_by_id(db(), "nobody");
  ASSERT_FALSE(recording.has_value());
  EXPECT_EQ(recording.error().code, AppErrorCode::NotFound);
  EXPECT_EQ(recording.error().message, "The item could not be found.");
  EXPECT_TRUE(logs.lines().empty());
}

// Failed has two meanings here: it is the reading of its own word and the fallback for a word that
// is not known, the empty one included.
TEST(RecordingStatusWords, ExactWordsOnly) {
  struct Case {
    const char* word;
    RecordingStatus status;
  };
  const Case cases[] = {
      {"preparing", RecordingStatus::Preparing},   {"recording", RecordingStatus::Recording},
      {"paused", RecordingStatus::Paused},         {"stopping", RecordingStatus::Stopping},
      {"processing", RecordingStatus::Processing}, {"completed", RecordingStatus::Completed},
      {"failed", RecordingStatus::Failed},         {"recovered", RecordingStatus::Recovered},
      {"deleted", RecordingStatus::Deleted},       {"", RecordingStatus::Failed},
      {"COMPLETED", RecordingStatus::Failed},      {"completed ", RecordingStatus::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(recording_status_variant(c.word), c.status);
    // The way back is checked only for the nine real words. "COMPLETED" reads as Failed, whose
    // word is "failed", so it could not come back as it was. The string_view makes this compare
    // the characters and not the pointers.
    if (c.status != RecordingStatus::Failed || std::string_view(c.word) == "failed") {
      EXPECT_EQ(recording_status_word(c.status), c.word);
    }
  }
}

// The list text is written straight from the records: it must read as the same JSON as the tree
// writer gives, whatever the texts and numbers hold.
TEST(RecordingText, ListTextReadsAsTheTreeWritersJson) {
  // The title also goes into the path, so difficult characters pass through two fields. The path
  // has to be built first, because the title is moved from on the next line.
  const auto recording = [](std::string title, double duration, double fps) {
    Recording r;
    r.id = "r";
    r.file_path = "/home/me/Videos/" + title + ".mp4";
    r.title = std::move(title);
    r.duration = duration;
    r.fps = fps;
    // Width and file size hold the largest unsigned 32-bit and 64-bit values. The second fits
    // neither a signed 64-bit number nor a double exactly, so a writer that went through either
    // would change it.
    r.width = 4294967295u;
    r.file_size = 18446744073709551615ull;
    r.thumbnail_path = "/t.jpg";
    r.status = RecordingStatus::Completed;
    return r;
  };
  struct Case {
    const char* name;
    std::vector<Recording> list;
  };
  // With 5000 characters at six bytes each, the long case needs 30000 bytes for the title and as
  // many again inside the path. The case without finite values needs null from both writers, since
  // the parsed text cannot hold anything else there.
  const Case cases[] = {
      {"no recordings", {}},
      {"quotes and backslashes", {recording(R"(say "hi" \ C:\path)", 1, 30)}},
      {"control characters", {recording("tab\tline\nbell\a\x01\x1f del\x7f", 0, 0)}},
      // Each byte escapes to six: the text takes the most room a text can.
      {"a long text of control characters", {recording(std::string(5000, '\x1f'), 1, 1)}},
      {"text beyond ASCII", {recording("Aufnahme \u00e4 \u2014 \U0001f3ac", 2.5, 29.97)}},
      {"numbers without a finite value", {recording("nan", std::nan(""), std::numeric_limits<double>::infinity())}},
      {"small, large and whole numbers", {recording("a", 1e-7, 240), recording("b", 1e21, 0.1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = serialize_recordings(c.list);
    const auto read = Json::parse(text);
    // Equal values alone would let spacing or another form of a number pass. Dumping the parsed
    // text again must therefore give the very same bytes, which also pins escapes and key order.
    EXPECT_EQ(read, write_recordings_json<Json>(c.list)) << text;
    EXPECT_EQ(read.dump(), text);
  }
}

// An export whose file was deleted outside the program leaves its row; the next export of the same
// recording must not be handed that name, or its row is refused after the whole export has run.
TEST_F(RecordingRow, NamesTheLibraryHoldsAreNotHandedOutAgain) {
  // Writing keep.txt is a way to get an existing folder. Neither of the Take files is ever
  // created, so the disk gives no reason to avoid their names.
  const auto folder = std::filesystem::path(write_file("out/keep.txt", "")).parent_path();
  insert_recording("gone", {{"file_path", sql_text((folder / "Take (Edited).mp4").string())},
                            {"raw_file_path", sql_text((folder / "Take (Edited) 2.mp4").string())}});
  // Both columns count: the plain name is held as file_path and the one with 2 as raw_file_path.
  // The name with 3 is in neither.
  EXPECT_TRUE(library_holds_file(db(), folder / "Take (Edited).mp4"));
  EXPECT_FALSE(library_holds_file(db(), folder / "Take (Edited) 3.mp4"));
  filesystem::NameReservations names;
  // Traced through: the plain name and 2 are refused by held_by_library, so 3 is the first one
  // free. A name that nobody holds, as in the next call, is given without a number.
  EXPECT_EQ(names.reserve(folder, "Take (Edited)", "mp4", {}, held_by_library(db())), folder / "Take (Edited) 3.mp4");
  EXPECT_EQ(names.reserve(folder, "Other", "mp4", {}, held_by_library(db())), folder / "Other.mp4");
}

}  // namespace
}  // namespace kovane::database
