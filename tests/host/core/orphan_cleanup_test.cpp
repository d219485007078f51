/*
 * Checks which leftover files cleanup_orphans removes from a library and which it must spare.
 * Tests lay out files and folders of a chosen age in a temporary tree, add the database rows that
 * refer to them, run the cleanup and look at what is left. The rules differ by folder: sessions go
 * by emptiness, camera tracks and media by reference and age, thumbnails also by a setting, and
 * export working files by whether their maker still runs. Where a stored document cannot be read,
 * the cleanup has to keep files, because it cannot know what that document names.
 */
#include "core/orphan_cleanup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "database/annotations.h"
#include "database/recording_tracks.h"
#include "export/working_folders.h"
#include "host/core/test_core.h"
#include "host/database/log_capture.h"
#include "kovane_working_files.h"

namespace kovane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::set_age;

// GoogleTest builds a new fixture for each test, so a test starts with its own library tree and
// database.
class OrphanCleanup : public ::testing::Test {
 protected:
  const LibraryPaths& paths() const { return t.core->paths; }

  // Writes the row straight into the database; no video file is made for it. An empty camera track
  // or thumbnail is stored as NULL, while a given track is stored as it is, which lets a test
  // store text that is not valid JSON.
  void add_recording(const std::string& id, const std::optional<std::string>& camera_track,
                     const std::optional<std::string>& thumbnail = std::nullopt) {
    auto done = t.core->db->with([&](database::Connection& c) {
      return c.execute(
          "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, camera_track, "
          "thumbnail_path) VALUES (?1, ?2, 'T', 't', 't', 'completed', ?3, ?4)",
          id, "/lib/" + id + ".mp4", camera_track, thumbnail);
    });
    ASSERT_TRUE(done) << done.error().message;
  }

  // Only the folder matters to the cleanup tests. The two files named in the track are never
  // created, so a reference counts even when its files are missing.
  std::string camera_track_in(const fs::path& folder) {
    database::CameraTrack track;
    track.screen_path = (folder / "screen.mov").string();
    track.camera_path = (folder / "camera.mov").string();
    track.width = 640;
    track.height = 480;
    return database::serialize_camera_track(track);
  }

  // The age is set last, since creating the folder gives it the present time.
  fs::path aged_dir(const fs::path& path, std::chrono::seconds age) {
    fs::create_directories(path);
    set_age(path, age);
    return path;
  }
  fs::path aged_file(const fs::path& path, std::chrono::seconds age, std::string_view content = "x") {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement. The content is therefore
    // written before the age is set, and no late write can make the file look new again.
    std::ofstream(path) << content;
    set_age(path, age);
    return path;
  }

  testing::TestCore t;
};

TEST_F(OrphanCleanup, RemovesOnlyEmptySessionFolders) {
  // An age of zero is deliberate: an empty session folder goes at once, without the waiting time
  // that camera tracks and media have.
  const auto empty = aged_dir(paths().sessions_dir / "empty", 0s);
  const auto busy = aged_file(paths().sessions_dir / "busy" / "capture.mp4", 0s).parent_path();
  // A file lying directly in the sessions folder is not a session folder and stays.
  const auto loose = aged_file(paths().sessions_dir / "loose.mp4", 0s);
  cleanup_orphans(*t.core);
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_TRUE(fs::exists(loose));
}

TEST_F(OrphanCleanup, CameraTrackFoldersGoWhenUnreferencedAndOlderThanAnHour) {
  const fs::path dir = paths().camera_tracks_dir;
  // The ages lie on both sides of the one-hour limit: 59 minutes keeps an unreferenced folder, two
  // hours does not. The 48-hour folder is old enough to go and stays only through its recording.
  const auto young = aged_dir(dir / "young", 59min);
  const auto old = aged_dir(dir / "old", 2h);
  const auto kept = aged_dir(dir / "kept", 48h);
  // Old and unreferenced too, but a plain file: only folders are candidates here.
  const auto file = aged_file(dir / "stray.mov", 48h);
  aged_file(fs::path(t.tree / "outside") / "precious", 0s);
  fs::create_directory_symlink(t.tree / "outside", dir / "link");
  set_age(dir / "link", 48h);
  // The stored path has a doubled separator and still names the folder.
  add_recording("r1", camera_track_in(dir.string() + "//kept/"));
  // A recording without a camera track is normal and must not stop the cleanup, unlike one whose
  // track cannot be read.
  add_recording("r2", std::nullopt);
  testing::LogCapture logs;

  cleanup_orphans(*t.core);

  EXPECT_TRUE(fs::exists(young));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(file));
  // A linked folder is an orphan like any other, but only the link goes.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
  // Removing the link must not follow it: deleting through it would destroy files outside the
  // library.
  EXPECT_TRUE(fs::exists(t.tree / "outside" / "precious"));
  // Two messages, one for "old" and one for the link.
  EXPECT_EQ(logs.messages_of("kovane_capture_lib::core"),
            (std::vector<std::string>(2, "removing an orphaned camera track folder")));
}

TEST_F(OrphanCleanup, AnUnreadableCameraTrackKeepsEveryFolder) {
  const auto old = aged_dir(paths().camera_tracks_dir / "old", 48h);
  // This track is readable and names another folder, so "old" is spared only because of the broken
  // one below.
  add_recording("r1", camera_track_in(paths().camera_tracks_dir / "other"));
  // Broken JSON could have named any folder. Without knowing which, the cleanup must remove none,
  // even one that is 48 hours old.
  add_recording("r2", std::string("{not json"));
  cleanup_orphans(*t.core);
  EXPECT_TRUE(fs::exists(old));
}

TEST_F(OrphanCleanup, MediaStaysWhileAnyStoredDocumentNamesIt) {
  const fs::path dir = paths().media_dir;
  // The three documents name their files in different ways: here with a leading /media/, in the
  // preset and the edit by the bare name. None holds the full path on disk, yet all three must
  // count as references.
  t.sql(R"(INSERT INTO projects (id, title, document_json, created_at, updated_at) VALUES
             ('p1', 'P', '{"clips":[{"still":"/media/in-project.png"}]}', 't', 't'))");
  t.sql(R"(INSERT INTO app_settings (key, value_json, updated_at) VALUES
             ('style_presets', '[{"background":{"path":"in-preset.jpg"}}]', 't'))");
  t.sql(R"(INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at)
             VALUES ('s1', '/lib/s1.png', 'S', 1, 1, 1, 'png', 't'))");
  add_recording("r1", std::nullopt);
  t.sql(R"(INSERT INTO annotation_projects (id, recording_id, document_json, created_at, updated_at) VALUES
             ('a1', 'r1', '{"music":{"path":"in-edit.m4a"}}', 't', 't'))");
  struct Case {
    const char* name;
    std::chrono::seconds age;
    bool kept;
  };
  // Unreferenced files have a waiting time: at 23 hours one stays, at 48 it goes. A partial file
  // follows the same rule and gets no protection from its leading dot.
  const Case cases[] = {
      {"in-project.png", 48h, true}, {"in-preset.jpg", 48h, true}, {"in-edit.m4a", 48h, true},
      {"unused.png", 48h, false},    {"fresh.png", 23h, true},     {".abc.partial", 48h, false},
  };
  for (const auto& c : cases) aged_file(dir / c.name, c.age);
  // Old and named nowhere, but a folder; the media cleanup removes files only.
  aged_dir(dir / "folder", 48h);
  testing::LogCapture logs;

  cleanup_orphans(*t.core);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(dir / c.name), c.kept);
  }
  EXPECT_TRUE(fs::exists(dir / "folder"));
  // The two removals are unused.png and .abc.partial.
  EXPECT_EQ(logs.messages_of("kovane_capture_lib::media"),
            (std::vector<std::string>(2, "removing a media file nothing uses any more")));
}

TEST_F(OrphanCleanup, AnUnreadableDocumentKeepsAllMedia) {
  const auto unused = aged_file(paths().media_dir / "unused.png", 48h);
  for (
      const char* broken : {
          R"(INSERT INTO projects (id, title, document_json, created_at, updated_at) VALUES ('p', 'P', '{"cut', 't', 't'))",
          R"(INSERT INTO app_settings (key, value_json, updated_at) VALUES ('style_presets', '[oops', 't'))",
          R"(INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at)
               VALUES ('s1', '/lib/s1.png', 'S', 1, 1, 1, 'png', 't');
             INSERT INTO annotation_projects (id, screenshot_id, document_json, created_at, updated_at)
               VALUES ('a1', 's1', '{"shapes":[', 't', 't'))",
      }) {
    SCOPED_TRACE(broken);
    // A new core for each broken document, so each kind has to protect the media by itself and not
    // through one stored earlier.
    testing::TestCore fresh;
    const auto file = aged_file(fresh.core->paths.media_dir / "unused.png", 48h);
    fresh.sql(broken);
    cleanup_orphans(*fresh.core);
    EXPECT_TRUE(fs::exists(file));
  }
  // The counter-check: the fixture's own library has no broken document, and there an equal file
  // is removed. This shows that the files above were spared for the unreadable text and not for
  // their age or name.
  cleanup_orphans(*t.core);
  EXPECT_FALSE(fs::exists(unused));
}

TEST_F(OrphanCleanup, MediaAnUnsavedEditNamesStaysUntilTheEditIsDropped) {
  const fs::path dir = paths().media_dir;
  add_recording("r1", std::nullopt);
  const auto music = aged_file(dir / "3f5a.m4a", 48h);
  const auto image = aged_file(dir / "9c1d.png", 48h);
  // Named nowhere, this file shows that the draft protects just what it names and does not halt
  // the cleanup.
  const auto unused = aged_file(dir / "unused.m4a", 48h);
  // The edit of a take in a project, with music and an image behind the frame, never exported.
  const std::string draft = R"({"duration":60,"edit":{"music":{"path":")" + music.string() +
                            R"(","volume":0.35},"frame":{"background":{"kind":"image","path":")" + image.string() +
                            R"("}}}})";
  // The draft is stored under its own key next to the recording's id. It is the only place that
  // names the two files, so saved edits cannot be what keeps them.
  ASSERT_TRUE(database::replace_edit_draft(*t.core->db, "p1.c1", "r1", draft));

  cleanup_orphans(*t.core);
  EXPECT_TRUE(fs::exists(music));
  EXPECT_TRUE(fs::exists(image));
  EXPECT_FALSE(fs::exists(unused));

  // Discarded, the edit no longer keeps them.
  ASSERT_TRUE(database::replace_edit_draft(*t.core->db, "p1.c1", "r1", std::nullopt));
  // The files are still 48 hours old, so nothing but the dropped draft has changed between the two
  // runs.
  cleanup_orphans(*t.core);
  EXPECT_FALSE(fs::exists(music));
  EXPECT_FALSE(fs::exists(image));
}

TEST_F(OrphanCleanup, ThumbnailsFollowTheStorageSetting) {
  const fs::path dir = paths().thumbnails_dir;
  struct Entry {
    const char* name;
    std::chrono::seconds age;
  };
  // The ages lie around the limits of the settings: 29 and 31 days around 30, 100 days beyond 90,
  // 400 days beyond a year. rec.jpg and shot.jpg are named by database rows and must survive at
  // any age.
  const Entry entries[] = {{"old.jpg", 31 * 24h},
                           {"shot.jpg", 31 * 24h},
                           {"rec.jpg", 400 * 24h},
                           {"young.jpg", 29 * 24h},
                           {"older.jpg", 100 * 24h}};
  add_recording("r1", std::nullopt, (dir / "rec.jpg").string());
  t.sql(
      "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at, thumbnail_path) "
      "VALUES ('s1', '/lib/s1.png', 'S', 1, 1, 1, 'png', 't', '" +
      (dir / "shot.jpg").string() + "')");
  struct Case {
    settings::TempCleanup cleanup;
    std::vector<std::string> removed;
  };
  // With Year1 only rec.jpg is past the limit, and its recording keeps it, so nothing goes. Days90
  // takes the 100-day file. Days30 also takes old.jpg at 31 days, but not shot.jpg of the same
  // age, which a screenshot uses.
  const Case cases[] = {
      {settings::TempCleanup::Never, {}},
      {settings::TempCleanup::Year1, {}},
      {settings::TempCleanup::Days90, {"older.jpg"}},
      {settings::TempCleanup::Days30, {"old.jpg", "older.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(settings::enum_name(c.cleanup)));
    // Files removed under the previous setting are made again, so each case starts from the full
    // set.
    for (const auto& e : entries) aged_file(dir / e.name, e.age);
    aged_dir(dir / "old-folder", 400 * 24h);
    t.edit_settings([&](settings::Settings& s) { s.storage.temp_cleanup = c.cleanup; });
    cleanup_orphans(*t.core);
    for (const auto& e : entries) {
      SCOPED_TRACE(e.name);
      const bool removed = std::find(c.removed.begin(), c.removed.end(), e.name) != c.removed.end();
      EXPECT_EQ(fs::exists(dir / e.name), !removed);
    }
    // A folder among the thumbnails stays under each setting, although at 400 days it is older
    // than any limit.
    EXPECT_TRUE(fs::exists(dir / "old-folder"));
  }
}

}  // namespace
}  // namespace kovane

namespace kovane {
namespace {

// A process id that no longer runs: a child that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = fork();
  // _exit ends the child at once, without running the exit handlers or flushing the buffers it
  // copied from the test process.
  if (child == 0) _exit(0);
  // Without this wait the child would remain as a zombie, and its id would still count as an
  // existing process.
  waitpid(child, nullptr, 0);
  return child;
}

TEST(ExportLeftovers, TheWorkingFilesOfAKilledExportGoAtTheNextStart) {
  testing::TestCore t;
  const fs::path folder = t.tree / "Exports";
  fs::create_directories(folder);
  // A working file's name carries the id of the process that made it. Here it is that of an ended
  // process, in the next one that of this test, so the two files differ in whether their maker is
  // alive.
  const fs::path dead = folder / working_files::name_for("Demo.mp4", ended_process(), "aaaaaaaaaaaa");
  const fs::path alive = folder / working_files::name_for("Demo.mp4", ::getpid(), "bbbbbbbbbbbb");
  const fs::path mine = folder / ".Demo.mp4.kovane-notes.tmp";
  const fs::path elsewhere = t.tree / working_files::name_for("Other.mp4", ended_process(), "cccccccccccc");
  for (const auto& file : {dead, alive, mine, elsewhere}) std::ofstream(file) << "x";
  exports::remember_working_folder(*t.core, folder);
  // Remembering the same folder twice must do no harm, as several exports may go to one place.
  exports::remember_working_folder(*t.core, folder);

  cleanup_orphans(*t.core);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive));      // its maker still runs
  EXPECT_TRUE(fs::exists(mine));       // not a working file's name
  EXPECT_TRUE(fs::exists(elsewhere));  // in no listed folder
  // A folder where a working file was left is looked at again at the next start...
  fs::remove(alive);
  // The dead file is put back and the live one is gone. The folder is not remembered again, so the
  // next run can find this file only if the first kept the folder listed on account of the live
  // one.
  std::ofstream(dead) << "x";
  cleanup_orphans(*t.core);
  EXPECT_FALSE(fs::exists(dead));
  // ... and once none is left the list starts afresh: a later start looks nowhere.
  std::ofstream(dead) << "x";
  cleanup_orphans(*t.core);
  // The same file that went a moment ago now stays, because the run before left no working file
  // and so the folder was no longer listed.
  EXPECT_TRUE(fs::exists(dead));
}

}  // namespace
}  // namespace kovane
