/*
 * Drives the export commands through their registered handlers, with a native layer that records
 * what it is asked instead of encoding. A test changes a few fields of a default request, sends it
 * through the fixture, and compares the reply with the expected job, path or error. It then looks
 * at the recorded native calls and host events to see what was started or announced. Two further
 * tests call the output path check and the frame time check directly, without a command in
 * between.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "export/frame.h"
#include "export/start.h"
#include "host/core/test_core.h"
#include "host/support/native_exports.h"
#include "native/claimed_pictures.h"
#include "native/picture_formats.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Export requests against a library of one recording, Demo, of 200 s whose file is in the test's
// tree; the native layer records the calls and starts every export it is asked for.
class ExportCommands : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, and other tests here point HOME elsewhere, so
  // the fixture sets it anew for each of its tests.
  ExportCommands() {
    // Typed export folders must lie in the home folder.
    setenv("HOME", (t.tree / "").c_str(), 1);
    fs::create_directories(folder);
    // The file holds a few letters, not a video. The 200 s that the trim and GIF length checks go
    // by therefore come from the row inserted below.
    std::ofstream(folder / "Demo.mp4") << "movie";
    t.sql(
        "INSERT INTO recordings (id, file_path, title, duration, created_at, updated_at, status, audio_enabled) "
        "VALUES ('rec-1', '" +
        (folder / "Demo.mp4").string() + "', 'Demo', 200, 't', 't', 'completed', 1)");
    // The two GIF values turn up again in the expected native parameters of the started GIF
    // export, so change them together.
    t.edit_settings([](settings::Settings& s) {
      s.on_device.captions = true;
      s.recording.gif_fps = 10;
      s.recording.gif_max_width = 480;
    });
  }

  // The name must be a registered command, because the lookup result is dereferenced at once.
  // Blocking on the handler's task means its recorded calls can be read as soon as this returns.
  CommandResult invoke(const std::string& name, json args) {
    Call call(name, std::move(args), t.core);
    return runtime::block_on(find_command(name)->handler(call));
  }
  // Folds success and failure into one JSON value, so a table can hold either kind of answer. A
  // refusal is an object with code and message, or a bare string when the arguments themselves
  // could not be read.
  json answer(const std::string& name, json args) {
    auto result = invoke(name, std::move(args));
    return result ? json::parse(result_text(*result)) : json::parse(result.error().json_text);
  }
  static json error(const char* code, const std::string& message) { return {{"code", code}, {"message", message}}; }

  // Must stay declared above `folder`, whose initialiser reads the tree. Members are initialised
  // in the order of their declaration.
  kovane::testing::TestCore t;
  fs::path folder = t.tree / "Movies";
};

// The update replaces top-level keys whole and does not merge nested objects. For example, passing
// only a preset of gif leaves the container at mp4, and passing edits adds that object exactly as
// given.
json request(json changes = json::object()) {
  json r = {{"recording_id", "rec-1"}, {"preset", "1080p"}, {"container", "mp4"}, {"mute", false}};
  r.update(changes);
  return r;
}

// One caption from 1 s to 2 s. The extra pair of braces makes `segments` an array holding one
// object rather than the object itself.
const json kCaptions = {{"segments", {{{"start", 1}, {"end", 2}, {"text", "Hi"}}}}};

// Several requests break more than one rule, and the expected message tells which check comes
// first. The muted audio export also has a trim start of 500 s, beyond the 200 s recording, yet
// the sound is what gets reported.
TEST_F(ExportCommands, StartExportChecksInOrderAndStartsNothingWhenRefused) {
  // A recording whose file was deleted outside the program: the library keeps its row and its name.
  t.sql("INSERT INTO recordings (id, file_path, title, duration, created_at, updated_at, status) VALUES ('rec-2', '" +
        (folder / "Gone.mp4").string() + "', 'Gone', 10, 't', 't', 'completed')");
  struct Case {
    const char* name;
    json request;
    json answer;  // an error, or a string: the command layer's own refusal
  };
  // The GIF with subtitles is untrimmed, so at 200 s it is too long as well, but the subtitle
  // refusal wins. The GIF with a target size is trimmed to 10 s to get past the length check.
  // ProRes in MP4 is refused for its container before its target size. Gone.mp4 is absent from the
  // disk, so the library row alone makes that name taken.
  const Case cases[] = {
      {"unreadable edits", request({{"edits", {{"cuts", nullptr}}}}),
       "invalid args `request` for command `start_export`: invalid type: null, expected a sequence"},
      {"bad identifier", request({{"recording_id", "a b"}}), error("InvalidRequest", "Invalid identifier.")},
      {"unknown recording", request({{"recording_id", "other"}}), error("NotFound", "The item could not be found.")},
      {"muted sound before the trim", request({{"preset", "audio_only"}, {"mute", true}, {"trim_start_seconds", 500}}),
       error("InvalidRequest", "Audio can't be extracted from a muted export.")},
      {"trim", request({{"trim_start_seconds", 500}}),
       error("InvalidRequest", "The trim start is outside the recording.")},
      {"edits", request({{"edits", {{"speed", 9}}}}),
       error("InvalidRequest", "Speed must be between 0.25\u00d7 and 4\u00d7.")},
      {"camera", request({{"edits", {{"camera", json::parse(R"([[0.5,0.5,0.2],"circle",true,0,false])")}}}}),
       error("InvalidRequest", "This recording's camera isn't a separate track, so it can't be moved.")},
      {"subtitles for a GIF",
       request({{"preset", "gif"}, {"subtitles", {{"srt", true}}}, {"edits", {{"captions", kCaptions}}}}),
       error("InvalidRequest",
             "A GIF has no sound, so it gets no subtitle file. Choose another format, or turn the subtitle file off.")},
      {"subtitles without captions", request({{"subtitles", {{"vtt", true}}}}),
       error("InvalidRequest",
             "There are no captions to save as a subtitle file. Make captions in the Captions tab first.")},
      {"a GIF too long", request({{"preset", "gif"}, {"trim_end_seconds", 120.6}}),
       error("InvalidRequest",
             "GIFs are limited to 120 seconds. Trim the recording to 120 seconds or less, then export again.")},
      {"target out of range", request({{"target_size_mb", 0.5}}),
       error("InvalidRequest", "A target size must be between 1 MB and 4 GB.")},
      {"target for a GIF", request({{"preset", "gif"}, {"target_size_mb", 10}, {"trim_end_seconds", 10}}),
       error("InvalidRequest", "A target size applies to video exports only.")},
      {"background image outside the media folder",
       request({{"edits",
                 {{"frame",
                   {{"background", {{"kind", "image"}, {"path", (folder / "Demo.mp4").string()}}},
                    {"padding", 0.1},
                    {"radius", 0},
                    {"shadow", 0}}}}}}),
       error("InvalidPath", "The background image must be chosen in kovane capture.")},
      {"ProRes in MP4", request({{"preset", "prores4444"}, {"target_size_mb", 10}}),
       error("InvalidRequest", "ProRes 4444 is saved as a .mov file. Choose MOV.")},
      {"copy with fades", request({{"preset", "passthrough"}, {"edits", {{"fades", {{"fade_in", 1}}}}}}),
       error("InvalidRequest",
             "Original quality keeps the sound as recorded, so it can't fade it or add music. Choose another "
             "quality.")},
      {"copy with a crop",
       request(
           {{"preset", "passthrough"}, {"edits", {{"crop", {{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 0.5}}}}}}),
       error("InvalidRequest",
             "Original quality keeps the recording's encoding, so it can't apply crop, speed, volume or titles. "
             "Choose another quality.")},
      {"named output with the wrong extension", request({{"output_path", (folder / "Out.mov").string()}}),
       error("InvalidPath", "The file name must end in .mp4.")},
      {"named output the library holds", request({{"output_path", (folder / "Gone.mp4").string()}}),
       error("InvalidPath", "A recording in the library already uses that file name.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer("start_export", {{"request", c.request}}), c.answer);
  }
  // Checked once after the whole table: a single request that slipped through would leave a native
  // call, an event or a listed job.
  EXPECT_TRUE(t.native->calls_of("export_video").empty());
  EXPECT_TRUE(t.host->events_named("export://updated").empty());
  EXPECT_EQ(answer("list_export_jobs", json::object()), json::array());
}

TEST_F(ExportCommands, StartedExportsNameTheirFileAndAskTheNativeLayer) {
  // Takes the first name a GIF of Demo would get, so the first case has to move on to the name
  // ending in 2.
  std::ofstream(folder / "Demo (GIF).gif") << "taken";
  struct Case {
    const char* name;
    json request;
    std::string file;
    json native;  // what export_video is sent beside the job and the paths
  };
  // A trim end of 120.4 s passes the GIF limit that refused 120.6 s in the table above. A target
  // of 4096 MB over 200 s would be about 163840 kbit/s, counting a million bytes to the MB, while
  // the expected plan stays at 40000. The typed name loses its outer spaces but keeps its capital
  // extension.
  const Case cases[] = {
      {"a GIF beside one that exists",
       request({{"preset", "gif"}, {"trim_end_seconds", 120.4}}),
       "Demo (GIF) 2.gif",
       {{"preset", "gif"}, {"gif_fps", 10}, {"gif_max_width", 480}, {"trim_end_seconds", 120.4}, {"mute", false}}},
      {"only cuts copy",
       request({{"preset", "passthrough"}, {"edits", {{"cuts", {{{"start", 1}, {"end", 2}}}}}}}),
       "Demo (Edited).mp4",
       {{"preset", "passthrough"}, {"trim_start_seconds", nullptr}}},
      {"a size target capped by the preset",
       request({{"preset", "small"}, {"target_size_mb", 4096}, {"container", "mov"}}),
       "Demo (Edited).mov",
       {{"container", "mov"},
        {"target",
         {{"audio_kbps", 128}, {"clamped", false}, {"max_height", 540}, {"min_mb", 9.9}, {"video_kbps", 40000}}}}},
      {"a named output, trimmed of spaces, any case",
       request({{"preset", "audio_only"}, {"output_path", "  " + (folder / "Mine.M4A").string() + " "}}),
       "Mine.M4A",
       {{"preset", "audio_only"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json job = answer("start_export", {{"request", c.request}});
    // Stops the test on a refusal. The lines below read keys from a const object, and nlohmann
    // leaves reading an absent key there undefined.
    ASSERT_EQ(job.value("state", ""), "running") << job;
    EXPECT_EQ(job["output_path"], (folder / c.file).string());
    EXPECT_EQ(job["recording_id"], "rec-1");
    // The last recorded call is the one this case made, since the cases run one after another in
    // the same fixture.
    const json sent = t.native->calls_of("export_video").back().params;
    EXPECT_EQ(sent["job_id"], job["id"]);
    EXPECT_EQ(sent["input_path"], (folder / "Demo.mp4").string());
    // Compares the listed keys and ignores others, so a case names just what it is about.
    for (const auto& [key, value] : c.native.items()) EXPECT_EQ(sent[key], value) << key;
  }
  const json listed = answer("list_export_jobs", json::object());
  // The recording native layer never reports an end, so the jobs stay listed and there is one
  // update for each start.
  ASSERT_EQ(listed.size(), std::size(cases));
  EXPECT_EQ(t.host->events_named("export://updated").size(), std::size(cases));
}

// The native error's message is kept, but its code changes from Internal to ExportFailed. The job
// is announced as running before the native layer has refused it, so a second update has to report
// the failure. It is then absent from the list.
TEST_F(ExportCommands, AFailedNativeStartLeavesNoJobAndSaysWhatItReturns) {
  t.native->answer("export_video", std::unexpected(AppError::make(AppErrorCode::Internal, "No encoder.")));
  EXPECT_EQ(answer("start_export", {{"request", request()}}), error("ExportFailed", "No encoder."));
  const auto updates = t.host->events_named("export://updated");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].payload["state"], "running");
  EXPECT_EQ(updates[1].payload["state"], "failed");
  EXPECT_EQ(updates[1].payload["error"], error("ExportFailed", "No encoder."));
  EXPECT_EQ(answer("list_export_jobs", json::object()), json::array());
}

// A running job has produced no file yet, so revealing it is refused while cancelling it works. An
// unknown but well-formed id gives NotFound, whereas the underscore in no_good makes the id itself
// invalid.
TEST_F(ExportCommands, CancelAndRevealFollowTheJobsState) {
  const json job = answer("start_export", {{"request", request()}});
  const std::string id = job["id"];
  EXPECT_EQ(answer("reveal_export_output", {{"job_id", id}}),
            error("NotFound", "The exported file could not be found."));
  EXPECT_EQ(answer("cancel_export", {{"job_id", id}}), nullptr);
  EXPECT_EQ(t.native->calls_of("cancel_export").back().params, (json{{"job_id", id}}));
  EXPECT_EQ(answer("cancel_export", {{"job_id", "missing"}}), error("NotFound", "The export could not be found."));
  EXPECT_EQ(answer("cancel_export", {{"job_id", "no_good"}}), error("InvalidRequest", "Invalid identifier."));
}

// The home folder is a subfolder of the scratch tree here, and the typed paths are judged against
// it. The path with `..` leads back to the same folder and is refused all the same. Film.Mp4 shows
// that the extension is compared without regard to case.
TEST(ExportOutputPath, TypedPathsAreCheckedBeforeAnythingIsWritten) {
  kovane::testing::TestCore t;
  const fs::path home = t.tree / "home";
  fs::create_directories(home / "exports");
  std::ofstream(home / "exports" / "taken.mp4") << "x";
  setenv("HOME", home.c_str(), 1);
  struct Case {
    std::string path;
    std::string message;  // empty: accepted
  };
  const std::string dir = (home / "exports").string();
  const Case cases[] = {
      {dir + "/Film.mp4", ""},
      {dir + "/Film.Mp4", ""},
      {"", "Choose a valid export location."},
      {"exports/Film.mp4", "Choose a valid export location."},
      {dir + "/../exports/Film.mp4", "Choose a valid export location."},
      {(home / "missing").string() + "/Film.mp4", "The export folder doesn't exist."},
      {dir + "/Film", "The file name must end in .mp4."},
      {dir + "/Film.mov", "The file name must end in .mp4."},
      {dir + "/Fi:lm.mp4", "The file name contains characters that can't be used."},
      {dir + "/taken.mp4", "A file with that name already exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The second argument is the extension the name must end in, given without its dot.
    auto checked = exports::check_output_path(c.path, "mp4");
    if (c.message.empty()) {
      EXPECT_TRUE(checked) << checked.error().message;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().code, AppErrorCode::InvalidPath);
      EXPECT_EQ(checked.error().message, c.message);
    }
  }
}

// The range is 0 to 10 s with 4 to 6 s cut out. The cut includes its start and excludes its end,
// so 4 is deleted and 6 is kept.
TEST(ExportFrameTime, TheMomentMustBeKeptAndIsHeldInsideTheRange) {
  const std::vector<video::TimeRange> cuts{{4, 6}};
  struct Case {
    double time;
    std::optional<double> at;  // none: refused with `message`
    const char* message;
  };
  // The end of the range is pulled back to 9.99, just inside it. Rounding errors are forgiven
  // within limits: half a microsecond before the start becomes 0, while two microseconds past the
  // end is refused.
  const Case cases[] = {
      {10, 9.99, ""},
      {10.000002, std::nullopt, "Move the playhead inside the trimmed range to export a frame."},
      {-0.5, std::nullopt, "Move the playhead inside the trimmed range to export a frame."},
      {4, std::nullopt, "That moment is deleted. Move the playhead to a part that's kept."},
      {6, 6, ""},
      {-0.0000005, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    auto t = exports::check_frame_time(cuts, c.time, 0, 10);
    if (c.at) {
      ASSERT_TRUE(t) << t.error().message;
      EXPECT_DOUBLE_EQ(*t, *c.at);
    } else {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error().message, c.message);
    }
  }
  // Minutes are not carried into hours: 3725.5 s is 62 minutes and 5.5 s, written 62m05.5s.
  EXPECT_EQ(exports::frame_time_label(65.3), "01m05.3s");
  EXPECT_EQ(exports::frame_time_label(3725.5), "62m05.5s");
  EXPECT_EQ(exports::frame_time_label(7), "00m07.0s");
}

json framed_on(const fs::path& image) {
  return {
      {"background", {{"kind", "image"}, {"path", image.string()}}}, {"padding", 0.1}, {"radius", 0}, {"shadow", 0}};
}

// Forwards `check_picture` to the real layer, so unreadable files are judged by real decoding
// while exports are still recorded.
TEST_F(ExportCommands, ABackgroundImageThatCannotBeReadIsRefusedBeforeAnythingStarts) {
  auto native =
      std::make_shared<kovane::testing::ForwardingInvoker>(std::set<std::string, std::less<>>{"check_picture"});
  // The fixture's handle and the core's must be the same object, or calls would be recorded in one
  // and looked for in the other.
  t.native = native;
  t.core->native = native;
  // The pictures go into the media folder because a background from elsewhere is refused for its
  // path, and the reading check under test would not be what answers.
  const auto files = native::testing::writePictureFiles(t.core->paths.media_dir);
  for (const auto& file : files.unreadable) {
    SCOPED_TRACE(file.filename().string());
    const json framed = request({{"edits", {{"frame", framed_on(file)}}}});
    const json refused = error("InvalidRequest", "The background image couldn't be read. Choose it again.");
    EXPECT_EQ(answer("start_export", {{"request", framed}}), refused);
    EXPECT_EQ(answer("export_frame", {{"request", framed}, {"at_seconds", 1}}), refused);
  }
  EXPECT_TRUE(native->calls_of("export_video").empty());
  EXPECT_TRUE(native->calls_of("export_frame").empty());
  EXPECT_TRUE(t.host->events_named("export://updated").empty());

  // The counterpart to the refusals: the same request with a whole picture starts, so the picture
  // is what made the difference.
  const json framed = request({{"edits", {{"frame", framed_on(files.whole)}}}});
  EXPECT_EQ(answer("start_export", {{"request", framed}}).value("state", ""), "running");
  EXPECT_EQ(native->calls_of("export_video").size(), 1u);
  // Pictures GdkPixbuf has no loader for here are read by the exports' reader all the same.
  for (const auto& format : native::testing::pictureFormats()) {
    if (format.extension != std::string("heic") && format.extension != std::string("webp")) continue;
    SCOPED_TRACE(format.name);
    const fs::path picture = t.core->paths.media_dir / (std::string(format.name) + "." + format.extension);
    ASSERT_TRUE(native::testing::writeQuarters(format, picture));
    const json pictured = request({{"edits", {{"frame", framed_on(picture)}}}});
    EXPECT_EQ(answer("start_export", {{"request", pictured}}).value("state", ""), "running");
  }
}

// Two frames of one moment get different names, the second with a 2 after the bracket.
TEST_F(ExportCommands, AFrameIsNamedAfterItsMomentBesideTheRecording) {
  const json first = answer("export_frame", {{"request", request()}, {"at_seconds", 65.3}});
  EXPECT_EQ(first, (folder / "Demo (Frame 01m05.3s).png").string());
  const json second = answer("export_frame", {{"request", request()}, {"at_seconds", 65.3}});
  EXPECT_EQ(second, (folder / "Demo (Frame 01m05.3s) 2.png").string());
  // The first call, not the last, belongs to the plain request. Absent camera and trim values are
  // sent as null.
  const json sent = t.native->calls_of("export_frame").front().params;
  EXPECT_EQ(sent["at_seconds"], 65.3);
  EXPECT_EQ(sent["camera_track"], nullptr);
  EXPECT_EQ(sent["trim_start_seconds"], nullptr);
  // The cut from 60 to 70 s covers 65.3 s, so the moment that worked above is now refused.
  EXPECT_EQ(answer("export_frame", {{"request", request({{"edits", {{"cuts", {{{"start", 60}, {"end", 70}}}}}}})},
                                    {"at_seconds", 65.3}}),
            error("InvalidRequest", "That moment is deleted. Move the playhead to a part that's kept."));
  t.native->answer("export_frame", std::unexpected(AppError::make(AppErrorCode::Internal, "Broke.")));
  EXPECT_EQ(answer("export_frame", {{"request", request()}, {"at_seconds", 1}}), error("ExportFailed", "Broke."));
}

}  // namespace
}  // namespace kovane::commands
