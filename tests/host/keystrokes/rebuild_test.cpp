#include "keystrokes/rebuild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "export/internal_export.h"
#include "export/native_events.h"
#include "host/core/test_core.h"
#include "keystrokes/bake.h"
#include "motion/auto_zoom.h"

namespace kovane::keystrokes::bake {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

using kovane::testing::read_file;

// The names in a folder, sorted.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted to be compared with a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Stands in for the native renderer, whose real renders need real media: the export writes
// "drawn over {input}" and reports it finished; `fail` makes it report a failure instead.
class StandInRenderer : public testing::RecordingInvoker {
 public:
  // Held weakly because the core owns this renderer through its `native` member; a shared pointer
  // back would keep both alive forever.
  explicit StandInRenderer(std::weak_ptr<Core> core) : core_(std::move(core)) {}
  AppResult<json> invoke(std::string_view method, const json& params) const override {
    // The call is recorded before the render begins, so a test on another thread can see in
    // renders() that one is under way.
    auto recorded = testing::RecordingInvoker::invoke(method, params);
    if (method != "export_video") return recorded;
    const std::string output = params["output_path"];
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a render takes a while
    // Starts out as the failure and is replaced when the render succeeds. "no room" is the message
    // that the failure tests look for in the reported error.
    std::string event = "export_failed";
    json data = {{"job_id", params["job_id"]}, {"code", "ExportFailed"}, {"message", "no room"}};
    if (!fail) {
      const std::string content = "drawn over " + read_file(params["input_path"].get<std::string>());
      write_file(output, content);
      event = "export_finished";
      data = {{"job_id", params["job_id"]}, {"output_path", output}, {"file_size", content.size()}};
    } else {
      // A failed render leaves a partial output behind, so the tests can tell that the rebuild
      // clears it away.
      write_file(output, "half");
    }
    // The outcome travels in this event, not in the return value, and it is delivered before
    // invoke returns. The null below says only that the call itself went through.
    exports::handle_native_event(core_.lock(), native::NativeEvent{event, data});
    return json(nullptr);
  }
  bool fail = false;

 private:
  std::weak_ptr<Core> core_;
};

class Rebuild : public ::testing::Test {
 protected:
  Rebuild() {
    t.core->native = native;
    for (const auto* dir : {&t.core->paths.keystroke_tracks_dir, &t.core->paths.clean_captures_dir}) {
      fs::create_directories(*dir);
    }
    fs::create_directories(t.tree / "Movies");
    // Two labels, ids 3 and 5. Across the tests, hiding [5] still leaves one to draw, while hiding
    // [3,5] leaves none.
    write_file(track, "{\"t\":1,\"id\":3,\"k\":\"A\"}\n{\"t\":2,\"id\":5,\"k\":\"B\"}\n");
  }

  // A recording showing the track's labels, with `hidden` hidden and `baked` drawn.
  fs::path add_recording(const std::string& id, const std::string& name, const std::string& hidden = "[]",
                         const std::string& baked = "null") {
    const fs::path file = t.tree / "Movies" / name;
    write_file(file, "capture");
    // `hidden` and `baked` are spliced in as JSON text, so they must be valid JSON: "null" for
    // labels never drawn, "[]" for drawn with none hidden.
    t.sql("INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, keystroke_track) VALUES ('" +
          id + "', '" + file.string() + "', 'Take', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', " +
          "'completed', '{\"path\":\"" + track.string() + "\",\"shown\":true,\"hidden\":" + hidden +
          ",\"baked\":" + baked + "}')");
    return file;
  }
  database::Recording row(const std::string& id) { return *database::recording_by_id(*t.core->db, id); }
  AppResult<bool> rebuild(const std::string& id, RebuildZooms zooms = RebuildZooms::Keep) {
    return runtime::block_on(rebuild_library_file(t.core, id, zooms));
  }
  // "unchanged", "changed" or the error, for readable expectations.
  std::string outcome(const std::string& id, RebuildZooms zooms = RebuildZooms::Keep) {
    // False stands for a rebuild that went through and true for nothing to do, as in the words
    // returned here.
    auto rebuilt = rebuild(id, zooms);
    if (!rebuilt) return rebuilt.error().display();
    return *rebuilt ? "unchanged" : "changed";
  }
  std::string handed_out(const std::string& id) {
    // Goes through ensure_baked, the step before a file is given out, which rebuilds first if the
    // labels are out of date.
    auto baked = runtime::block_on(ensure_baked(t.core, id));
    return baked ? "ok" : baked.error().display();
  }
  std::vector<json> renders() {
    std::vector<json> out;
    // Keeps the order of the calls, so back() is the latest render.
    for (const auto& call : native->calls_of("export_video")) out.push_back(call.params);
    return out;
  }

  // Must stay first: the track's path and the renderer are both initialized from its core.
  testing::TestCore t;
  fs::path track = t.core->paths.keystroke_tracks_dir / "track.jsonl";
  std::shared_ptr<StandInRenderer> native = std::make_shared<StandInRenderer>(t.core);
};

TEST_F(Rebuild, FirstLabelsKeepTheCaptureAsideAndLaterOnesRenderFromIt) {
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  struct stat captured {};
  // The inode is read before the rebuild. Finding it again on the clean capture proves that the
  // same file was kept, which equal content alone would not.
  ASSERT_EQ(::stat(file.c_str(), &captured), 0);
  auto first = rebuild("rec-1");
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_FALSE(*first);
  const fs::path clean = t.core->paths.clean_captures_dir / "rec-1.mp4";
  EXPECT_EQ(read_file(file), "drawn over capture");
  EXPECT_EQ(read_file(clean), "capture");
  struct stat kept {};
  ASSERT_EQ(::stat(clean.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, captured.st_ino) << "the capture is kept by a hard link, not copied";
  auto recording = row("rec-1");
  EXPECT_EQ(recording.raw_file_path, clean.string());
  // "drawn over capture" is 18 bytes, so the row holds the size of the drawn file and not the 7
  // bytes of the capture.
  EXPECT_EQ(recording.file_size, 18u);
  EXPECT_EQ(recording.keystroke_track->baked, std::vector<std::uint32_t>{});
  ASSERT_EQ(renders().size(), 1u);
  // The first render reads the library file, which is still the capture at this point. Later ones
  // must read the clean copy.
  EXPECT_EQ(renders()[0]["input_path"], file.string());
  // The render is made in a hidden folder of its own beside the library file, gone afterwards.
  const fs::path output = renders()[0]["output_path"].get<std::string>();
  EXPECT_EQ(output.filename(), "Talk.polishing.mp4");
  EXPECT_EQ(output.parent_path().parent_path(), t.tree / "Movies");
  EXPECT_TRUE(output.parent_path().filename().string().starts_with(".Talk.mp4.kovane-"));
  EXPECT_EQ(renders()[0]["preset"], "high_quality");
  EXPECT_EQ(renders()[0]["edits"]["keystrokes"], (json{{"hidden", json::array()}, {"track_path", track.string()}}));

  // Up to date now: nothing rendered.
  EXPECT_EQ(outcome("rec-1"), "unchanged");
  EXPECT_EQ(renders().size(), 1u);

  // Hiding a label renders from the clean capture, never over the labelled file.
  t.sql("UPDATE recordings SET keystroke_track = json_set(keystroke_track, '$.hidden', json('[5]'))");
  // The row now hides [5] while the file was drawn with nothing hidden. That difference is what
  // calls for a new render.
  ASSERT_EQ(outcome("rec-1"), "changed");
  ASSERT_EQ(renders().size(), 2u);
  EXPECT_EQ(renders()[1]["input_path"], clean.string());
  // Rendering from the labelled file would give "drawn over drawn over capture" here.
  EXPECT_EQ(read_file(file), "drawn over capture");
  EXPECT_EQ(row("rec-1").keystroke_track->baked, std::vector<std::uint32_t>{5});
  EXPECT_EQ(entries(t.tree / "Movies"), std::vector<std::string>{"Talk.mp4"});
}

TEST_F(Rebuild, TheContainerFollowsTheExtensionWhateverItsCase) {
  struct Case {
    const char* name;
    const char* ext;
  };
  // The case of the extension doesn't matter, and m4v is rendered in a mov container. The same
  // choice names the render's output and the clean capture, so Talk.m4v is kept as a .mov file.
  const Case cases[] = {{"Talk.MP4", "mp4"}, {"Talk.Mp4", "mp4"}, {"Talk.mov", "mov"}, {"Talk.m4v", "mov"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "rec-" + std::to_string(n++);
    // A folder for each case keeps Talk.MP4 and Talk.Mp4 apart even where file names ignore case.
    fs::create_directories(t.tree / "Movies" / id);
    const fs::path file = add_recording(id, id + "/" + c.name);
    ASSERT_EQ(outcome(id), "changed");
    const json render = renders().back();
    EXPECT_EQ(fs::path(render["output_path"].get<std::string>()).filename(), std::string("Talk.polishing.") + c.ext);
    EXPECT_EQ(render["container"], c.ext);
    EXPECT_EQ(row(id).raw_file_path, (t.core->paths.clean_captures_dir / (id + "." + c.ext)).string());
    EXPECT_EQ(read_file(file), "drawn over capture");
  }
}

TEST_F(Rebuild, FilesOfTheUserBesideTheLibraryFileAreNeverTouched) {
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  // Names close to those a rebuild works with; the first is the very file name given to the
  // render's output. The output's own folder keeps the two from meeting.
  for (const char* name : {"Talk.polishing.mp4", "Talk.restoring.tmp", ".Talk.mp4.polishing"}) {
    write_file(t.tree / "Movies" / name, "the user's own");
  }
  ASSERT_EQ(outcome("rec-1"), "changed");
  // The first rebuild succeeded and the next one fails, so the cleaning up after both outcomes is
  // held against the user's files.
  native->fail = true;
  // Without a change to the hidden labels the file would be up to date and the failing renderer
  // would not be called.
  t.sql("UPDATE recordings SET keystroke_track = json_set(keystroke_track, '$.hidden', json('[5]'))");
  EXPECT_EQ(outcome("rec-1"), "ExportFailed: no room");
  for (const char* name : {"Talk.polishing.mp4", "Talk.restoring.tmp", ".Talk.mp4.polishing"}) {
    EXPECT_EQ(read_file(t.tree / "Movies" / name), "the user's own") << name;
  }
  EXPECT_EQ(entries(t.tree / "Movies"),
            (std::vector<std::string>{".Talk.mp4.polishing", "Talk.mp4", "Talk.polishing.mp4", "Talk.restoring.tmp"}));
  // The failed second render leaves the result of the first in place.
  EXPECT_EQ(read_file(file), "drawn over capture");
}

TEST_F(Rebuild, AFailedRenderLeavesEverythingAsItWas) {
  native->fail = true;
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  auto failed = rebuild("rec-1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, AppErrorCode::ExportFailed);
  EXPECT_EQ(read_file(file), "capture");
  EXPECT_EQ(entries(t.tree / "Movies"), std::vector<std::string>{"Talk.mp4"});
  // A failed render must not leave a clean capture behind either, as the library file is still the
  // capture itself.
  EXPECT_TRUE(fs::is_empty(t.core->paths.clean_captures_dir));
  auto recording = row("rec-1");
  EXPECT_EQ(recording.raw_file_path, std::nullopt);
  EXPECT_EQ(recording.keystroke_track->baked, std::nullopt);

  // The same failure seen by a hand-out: the error keeps its code, while its message is wrapped in
  // a sentence that says nothing was given out.
  auto handed_out = runtime::block_on(ensure_baked(t.core, "rec-1"));
  ASSERT_FALSE(handed_out);
  EXPECT_EQ(handed_out.error().code, AppErrorCode::ExportFailed);
  EXPECT_EQ(handed_out.error().message,
            "The keystroke labels couldn't be brought up to date in this recording's file (no room). Nothing was "
            "handed out.");
}

TEST_F(Rebuild, NothingToDrawNeedsNoRender) {
  struct Case {
    const char* name;
    std::string hidden;
    std::string baked;
    bool file_there;
  };
  // Three ways to need no render: `baked` equals `hidden`, so the file already shows the right
  // labels; both ids are hidden and none was drawn; or there is no library file to draw on. A
  // hand-out must succeed in each, the missing file included.
  const Case cases[] = {
      {"labels drawn as shown", "[5]", "[5]", true},
      {"every label hidden, none drawn", "[3,5]", "null", true},
      {"library file gone", "[]", "null", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "rec-" + std::to_string(n++);
    const fs::path file = add_recording(id, id + ".mp4", c.hidden, c.baked);
    if (!c.file_there) fs::remove(file);
    EXPECT_EQ(outcome(id), "unchanged");
    EXPECT_EQ(handed_out(id), "ok");
  }
  EXPECT_TRUE(renders().empty());
  // An unknown id is an error, unlike a known recording whose file is gone.
  auto unknown = runtime::block_on(ensure_baked(t.core, "nobody"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, AppErrorCode::NotFound);
  EXPECT_EQ(unknown.error().message,
            "The keystroke labels couldn't be brought up to date in this recording's file (The item could not be "
            "found.). Nothing was handed out.");
}

TEST_F(Rebuild, AHandOutDuringARebuildWaitsForItAndRendersNothingMore) {
  add_recording("rec-1", "Talk.mp4");
  std::thread background([&] { (void)rebuild("rec-1"); });
  while (renders().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(handed_out("rec-1"), "ok");
  background.join();
  EXPECT_EQ(renders().size(), 1u);
}

TEST_F(Rebuild, AFailedRowUpdateAfterTheSwapPutsTheCaptureBack) {
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  // The trigger aborts any update that sets raw_file_path, so the rebuild gets through its render
  // and swap and fails only when it writes the row.
  t.sql("CREATE TRIGGER refuse BEFORE UPDATE OF raw_file_path ON recordings BEGIN SELECT RAISE(ABORT, 'no'); END");
  auto failed = rebuild("rec-1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, AppErrorCode::Database);
  // As captured again: the drawn file is given up, no clean capture is left, the row unchanged.
  EXPECT_EQ(read_file(file), "capture");
  EXPECT_TRUE(fs::is_empty(t.core->paths.clean_captures_dir));
  EXPECT_EQ(row("rec-1").raw_file_path, std::nullopt);
  EXPECT_EQ(entries(t.tree / "Movies"), std::vector<std::string>{"Talk.mp4"});

  t.sql("DROP TRIGGER refuse");
  // Had the drawn file stayed in place with no clean capture, this second run would draw labels
  // over labels.
  ASSERT_EQ(outcome("rec-1"), "changed");
  EXPECT_EQ(read_file(file), "drawn over capture") << "labels are drawn once, over the capture";
}

TEST_F(Rebuild, ACleanCaptureKeptBeforeIsTakenUpNeverReplaced) {
  // A run that kept the capture aside and swapped in its render, then stopped before the row
  // said so.
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  const fs::path clean = t.core->paths.clean_captures_dir / "rec-1.mp4";
  // Sets up the state by hand: the clean capture exists and the library file is drawn, but
  // raw_file_path and `baked` are still empty in the row.
  write_file(clean, "capture");
  write_file(file, "drawn over capture");
  ASSERT_EQ(outcome("rec-1"), "changed");
  // The library file can't be taken for the capture just because the row names no clean one. The
  // file found under the recording's id is used as input and must not be overwritten with the
  // drawn file.
  EXPECT_EQ(renders().back()["input_path"], clean.string());
  EXPECT_EQ(read_file(clean), "capture");
  EXPECT_EQ(read_file(file), "drawn over capture");
  EXPECT_EQ(row("rec-1").raw_file_path, clean.string());

  // Hiding every label puts that capture back.
  t.sql("UPDATE recordings SET keystroke_track = json_set(keystroke_track, '$.hidden', json('[3,5]'))");
  ASSERT_EQ(outcome("rec-1"), "changed");
  EXPECT_EQ(read_file(file), "capture");
  EXPECT_FALSE(fs::exists(clean));
}

TEST_F(Rebuild, ARestoreTheRowNeverHeardOfStillLetsFilesOut) {
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  ASSERT_EQ(outcome("rec-1"), "changed");
  t.sql("UPDATE recordings SET keystroke_track = json_set(keystroke_track, '$.hidden', json('[3,5]'))");
  // Set only after the first rebuild has written its row, so that the failure falls on the
  // restore.
  t.sql("CREATE TRIGGER refuse BEFORE UPDATE OF raw_file_path ON recordings BEGIN SELECT RAISE(ABORT, 'no'); END");
  auto failed = rebuild("rec-1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, AppErrorCode::Database);
  // Unlike a failed row update after drawing, this one is not undone: the capture stays in the
  // library file, while the row still names a clean capture that has been moved away.
  EXPECT_EQ(read_file(file), "capture");
  t.sql("DROP TRIGGER refuse");

  // The clean capture is gone and the library file is the capture: taken as restored.
  EXPECT_EQ(handed_out("rec-1"), "ok");
  // The hand-out also brought the row in line: no clean capture, no labels drawn.
  auto recording = row("rec-1");
  EXPECT_EQ(recording.raw_file_path, std::nullopt);
  EXPECT_EQ(recording.keystroke_track->baked, std::nullopt);
  // Still the one render from the start of the test; neither the restore nor the hand-out added to
  // it.
  EXPECT_EQ(renders().size(), 1u);

  // Showing labels again renders from the library file, which is the capture.
  t.sql("UPDATE recordings SET keystroke_track = json_set(keystroke_track, '$.hidden', json('[5]'))");
  ASSERT_EQ(outcome("rec-1"), "changed");
  EXPECT_EQ(renders().back()["input_path"], file.string());
  EXPECT_EQ(read_file(file), "drawn over capture");
}

TEST_F(Rebuild, ACleanCaptureOnAnotherVolumeIsCopiedBackUnderAHiddenName) {
  std::error_code ec;
  // On Linux /dev/shm is a memory file system, usually a different device from the test's folder.
  // The process id keeps runs at the same time apart.
  const fs::path other = fs::path("/dev/shm") / ("kovane-rebuild-" + std::to_string(::getpid()));
  if (!fs::create_directories(other, ec) || fs::status(other).permissions() == fs::perms::none) {
    GTEST_SKIP() << "no second volume";
  }
  struct stat a {
  }, b{};
  ::stat(other.c_str(), &a);
  ::stat(t.tree.root().c_str(), &b);
  // A rename or hard link works only within one device. With equal device numbers the copying path
  // would not be reached, so the test is skipped.
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "no second volume";
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  write_file(t.tree / "Movies" / "Talk.restoring.tmp", "the user's own");
  write_file(file, "drawn over capture");
  write_file(other / "clean.mp4", "capture");
  // Called directly, without a row, because a rebuild would keep its clean capture in the core's
  // own folder and not on the other device.
  auto restored = restore_capture(other / "clean.mp4", file);
  EXPECT_TRUE(restored) << restored.error().display();
  EXPECT_EQ(read_file(file), "capture");
  EXPECT_FALSE(fs::exists(other / "clean.mp4"));
  // The user's Talk.restoring.tmp is still there and no temporary copy is left beside it.
  EXPECT_EQ(entries(t.tree / "Movies"), (std::vector<std::string>{"Talk.mp4", "Talk.restoring.tmp"}));
  fs::remove_all(other, ec);
}

}  // namespace
}  // namespace kovane::keystrokes::bake

namespace kovane::keystrokes::bake {
namespace {

// Rebuilds asked to carry zooms: planned from the cursor track, or the ones kept with the row.
class ZoomedRebuild : public Rebuild {
 protected:
  // A 1920 x 1080 recording without key labels, by default 30 s clicked at 5 s and 20 s.
  fs::path add_zoomable(const std::string& id,
                        const std::string& clicks =
                            "{\"t\":5,\"x\":0.3,\"y\":0.4,\"down\":\"l\"}\n"
                            "{\"t\":20,\"x\":0.5,\"y\":0.5,\"down\":\"l\"}\n",
                        int duration = 30) {
    const fs::path file = t.tree / "Movies" / (id + ".mp4");
    const fs::path cursor = t.tree / (id + ".cursor.jsonl");
    write_file(file, "capture");
    write_file(cursor, clicks);
    // No keystroke_track is set, so zooms are the only thing a rebuild could draw. The size is
    // stored because camera placement is expected in fractions of it.
    t.sql(
        "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, duration, width, height, "
        "cursor_track_path) VALUES ('" +
        id + "', '" + file.string() + "', 'Take', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', " +
        "'completed', " + std::to_string(duration) + ", 1920, 1080, '" + cursor.string() + "')");
    return file;
  }
};

TEST_F(ZoomedRebuild, PlannedZoomsAreDrawnAndKeptWithTheRow) {
  const fs::path file = add_zoomable("rec-1");
  ASSERT_EQ(outcome("rec-1", RebuildZooms::Add), "changed");
  ASSERT_EQ(renders().size(), 1u);
  const json zooms = renders()[0]["edits"]["zooms"];
  ASSERT_EQ(zooms.size(), 2u);
  // The first zoom starts 0.6 s before the click at 5 s, and the second ends 1.2 s after the click
  // at 20 s.
  EXPECT_NEAR(zooms[0]["start"].get<double>(), 4.4, 1e-9);
  EXPECT_NEAR(zooms[1]["end"].get<double>(), 21.2, 1e-9);
  // A recording without a camera track has null camera edits, and the render's parameters lack the
  // camera_track key altogether.
  EXPECT_EQ(renders()[0]["edits"]["camera"], nullptr);
  EXPECT_EQ(renders()[0].count("camera_track"), 0u);
  auto recording = row("rec-1");
  EXPECT_TRUE(recording.zoomed);
  ASSERT_TRUE(recording.baked_zooms);
  EXPECT_EQ(recording.baked_zooms->size(), 2u);
  EXPECT_EQ(read_file(file), "drawn over capture");

  // Taking the zooms out again puts the capture back without a render.
  ASSERT_EQ(outcome("rec-1", RebuildZooms::Remove), "changed");
  // With no labels to keep, taking the zooms out leaves nothing to draw, so the clean capture is
  // moved back and the count stays at one.
  EXPECT_EQ(renders().size(), 1u);
  EXPECT_EQ(read_file(file), "capture");
  EXPECT_FALSE(row("rec-1").zoomed);
}

TEST_F(ZoomedRebuild, AWebcamOnItsOwnTrackIsPlacedAsRecorded) {
  add_zoomable("rec-1");
  const fs::path screen = t.tree / "screen.mp4", camera = t.tree / "camera.mp4";
  write_file(screen, "screen");
  write_file(camera, "camera");
  // The two hidden spans are only 0.3 s apart, from 2 s to 2.3 s, to see how the render treats
  // such a short return of the camera.
  t.sql("UPDATE recordings SET camera_track = '{\"screen_path\":\"" + screen.string() + "\",\"camera_path\":\"" +
        camera.string() +
        "\",\"width\":1280,\"height\":720,\"mirror\":true,\"position\":\"bottom_right\",\"shape\":\"circle\","
        "\"size\":\"medium\",\"hidden\":[{\"start\":1,\"end\":2},{\"start\":2.3,\"end\":4}]}'");
  ASSERT_EQ(outcome("rec-1", RebuildZooms::Add), "changed");
  const json render = renders().back();
  EXPECT_EQ(render["camera_track"], (json{{"camera_path", camera.string()}, {"screen_path", screen.string()}}));
  const json edits = render["edits"]["camera"];
  // Placement is a fraction of the frame. 1731 of 1920 and 891 of 1080 both lie 189 pixels from
  // their edge, right and bottom.
  EXPECT_DOUBLE_EQ(edits["placement"]["x"].get<double>(), 1731.0 / 1920);
  EXPECT_DOUBLE_EQ(edits["placement"]["y"].get<double>(), 891.0 / 1080);
  EXPECT_EQ(edits["mirror"], true);
  // The two hidden spans come out as one screen-only layout that runs on to 4 s, so the camera
  // doesn't flash up in the gap.
  ASSERT_EQ(edits["layouts"].size(), 1u);
  EXPECT_EQ(edits["layouts"][0]["kind"], "screen_only");
  EXPECT_EQ(edits["layouts"][0]["end"], 4);

  // Once the camera file is gone the render goes without it.
  fs::remove(camera);
  // Clears the record of drawn zooms, so that asking for them again leads to a new plan and a new
  // render.
  t.sql("UPDATE recordings SET zoomed = 0, baked_zooms = NULL");
  ASSERT_EQ(outcome("rec-1", RebuildZooms::Add), "changed");
  EXPECT_EQ(renders().back().count("camera_track"), 0u);
  EXPECT_EQ(renders().back()["edits"]["camera"], nullptr);
}

TEST_F(ZoomedRebuild, TheAutomaticPassKeepsTheLabelsShownAndReportsARenderFailure) {
  const auto pass = [&](const std::string& id) {
    // A failed render comes back as the outcome "failed", whereas an unknown recording is an error
    // and is shown by its text.
    auto outcome = runtime::block_on(motion::apply_auto_zoom(t.core, id));
    return outcome ? std::string(motion::wire_name(*outcome)) : outcome.error().display();
  };
  add_zoomable("rec-1");
  t.sql("UPDATE recordings SET keystroke_track = '{\"path\":\"" + track.string() + "\",\"shown\":true}'");
  EXPECT_EQ(pass("rec-1"), "zoomed");
  ASSERT_EQ(renders().size(), 1u);
  EXPECT_EQ(renders()[0]["edits"]["zooms"].size(), 2u);
  // The pass was asked for zooms alone, but it draws the whole file anew, so the labels have to go
  // into the same render or they would be lost.
  EXPECT_EQ(renders()[0]["edits"]["keystrokes"]["track_path"], track.string());
  EXPECT_EQ(pass("rec-1"), "nothing_to_do") << "already zoomed";

  native->fail = true;
  add_zoomable("rec-2");
  EXPECT_EQ(pass("rec-2"), "failed");
  EXPECT_FALSE(row("rec-2").zoomed);
  EXPECT_EQ(pass("nobody"), "NotFound: The item could not be found.");
}

TEST_F(ZoomedRebuild, StoredZoomsAreUsedAsTheyAreEvenNone) {
  add_zoomable("rec-1");
  // An empty list is a stored plan with no zooms, unlike NULL, which means nothing is stored. The
  // two clicks in the cursor track are therefore not planned from, and the recording doesn't count
  // as zoomed.
  t.sql("UPDATE recordings SET baked_zooms = '[]'");
  // No zooms and no labels: nothing to render.
  ASSERT_EQ(outcome("rec-1", RebuildZooms::Add), "changed");
  EXPECT_TRUE(renders().empty());
  EXPECT_FALSE(row("rec-1").zoomed);
}

TEST_F(ZoomedRebuild, APlanThatBreaksTheZoomRulesIsLeftOut) {
  std::string clicks;
  // 51 zooms of 1.3 s, one more than a document may hold.
  for (int i = 0; i < 51; ++i) {
    // Clicks fall at 1 s, 2.3 s and so on up to 66 s (1 + 50 × 1.3), switching between the right
    // and left side of the frame.
    clicks +=
        "{\"t\":" + std::to_string(1 + i * 1.3) + ",\"x\":" + (i % 2 ? "0.1" : "0.9") + ",\"y\":0.5,\"down\":\"l\"}\n";
  }
  // 70 s is long enough to hold the last click at 66 s.
  add_zoomable("rec-1", clicks, 70);
  // The labels give the rebuild something to draw once the plan is dropped; without them there
  // would be no render to look at.
  t.sql("UPDATE recordings SET keystroke_track = '{\"path\":\"" + track.string() + "\",\"shown\":true}'");
  ASSERT_EQ(outcome("rec-1", RebuildZooms::Add), "changed");
  ASSERT_EQ(renders().size(), 1u);
  // The plan is dropped as a whole, not cut down to the number allowed, and the labels are still
  // drawn.
  EXPECT_EQ(renders()[0]["edits"]["zooms"], json::array());
  EXPECT_FALSE(renders()[0]["edits"]["keystrokes"].is_null());
}

}  // namespace
}  // namespace kovane::keystrokes::bake
