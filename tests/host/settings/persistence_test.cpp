#include <algorithm>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/settings_persistence.h"
#include "host/support/recording_host.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "settings_fixture.h"

namespace kovane {
namespace {

using testing::open_settings_db;
using testing::row;
using testing::TempHome;

class SettingsPersistence : public ::testing::Test {
 protected:
  // The order matters: the store is built on the open database, and default_settings() takes its
  // folders from the HOME that the TempHome member has already replaced. Data and cache folders
  // sit beside that home, not inside it.
  void SetUp() override {
    core = std::make_shared<Core>();
    core->db = open_settings_db(home.outside() / "library.sqlite3");
    core->settings = std::make_shared<settings::SettingsStore>(core->db, settings::default_settings());
    core->host = host;
    core->paths = LibraryPaths::under(home.outside() / "data", home.outside() / "cache");
  }

  TempHome home;
  std::shared_ptr<testing::RecordingHost> host = std::make_shared<testing::RecordingHost>();
  CoreRef core;
};

TEST_F(SettingsPersistence, SaveStoresReplacesAndAnnouncesTheValidatedDocument) {
  auto next = settings::default_settings();
  next.general.countdown_seconds = 5;
  // The two spaces on each side must be gone from the result. This proves that the validated copy
  // is what gets stored, so the later checks compare with saved and not with next.
  next.storage.file_name_template = "  clip {date}  ";
  auto saved = save_settings_and_notify(core, next);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(saved->storage.file_name_template, "clip {date}");
  EXPECT_EQ(settings::settings_snapshot(*core), *saved);
  EXPECT_EQ(row(*core->db, "settings"), *settings::serialize_settings(*saved));
  EXPECT_EQ(host->shortcut_applications, 1);
  auto events = host->events_named("settings://changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, settings::settings_to_value(*saved));
  // The output folders and the library's data folders were opened to the page.
  EXPECT_NE(std::find(host->allowed_paths.begin(), host->allowed_paths.end(), saved->storage.recordings_dir),
            host->allowed_paths.end());
  EXPECT_EQ(host->allowed_paths.back(), core->paths.clean_captures_dir.string());
}

TEST_F(SettingsPersistence, LibraryFilesOutsideTheProgramsFoldersAreGrantedOneByOne) {
  auto next = settings::default_settings();
  next.storage.recordings_dir = (home.home() / "Recordings").string();
  next.storage.screenshots_dir = (home.home() / "Shots").string();
  const auto inside = home.home() / "Recordings" / "clip.mp4";
  const auto elsewhere = home.home() / "Desktop" / "old clip.mp4";
  const auto shot_elsewhere = home.home() / "Desktop" / "shot.png";
  // The rows are inserted directly and no file is created at these paths, so the grants expected
  // below come from what the library lists.
  ASSERT_TRUE(core->db->with([&](database::Connection& c) {
    return c.execute_batch(
        "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status) VALUES "
        "('r1', '" +
        inside.string() +
        "', 'a', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'completed'),"
        "('r2', '" +
        elsewhere.string() +
        "', 'b', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'completed');"
        "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at) VALUES "
        "('s1', '" +
        shot_elsewhere.string() + "', 's', 1, 1, 1, 'png', '2026-01-01T00:00:00.000Z');");
  }));
  // Drops earlier grants so that the checks see only those made by the save below.
  host->allowed_paths.clear();
  ASSERT_TRUE(save_settings_and_notify(core, next));

  const auto& granted = host->allowed_paths;
  // Compares whole paths, so a granted folder does not count as a grant of a file inside it.
  auto has = [&](const std::filesystem::path& p) {
    return std::find(granted.begin(), granted.end(), p.string()) != granted.end();
  };
  EXPECT_TRUE(has(home.home() / "Recordings"));
  EXPECT_TRUE(has(elsewhere));
  EXPECT_TRUE(has(shot_elsewhere));
  EXPECT_FALSE(has(inside)) << "covered by its folder";
  EXPECT_FALSE(has(home.home() / "Desktop")) << "the folder of a stray file is never opened whole";
}

TEST_F(SettingsPersistence, RefusedDocumentChangesNothing) {
  ASSERT_TRUE(save_settings_and_notify(core, settings::default_settings()));
  const auto before_row = row(*core->db, "settings");
  const auto before_events = host->emitted.size();
  auto next = settings::default_settings();
  next.recording.fps = 25;
  auto saved = save_settings_and_notify(core, next);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "Frame rate must be 24, 30, or 60 FPS.");
  EXPECT_EQ(row(*core->db, "settings"), before_row);
  EXPECT_EQ(settings::settings_snapshot(*core), settings::default_settings());
  EXPECT_EQ(host->emitted.size(), before_events);
  // This one application belongs to the accepted save at the start; the refused save must not add
  // a second.
  EXPECT_EQ(host->shortcut_applications, 1);
}

TEST_F(SettingsPersistence, DatabaseFailureKeepsTheOldDocument) {
  ASSERT_TRUE(core->db->with([](database::Connection& c) { return c.execute_batch("DROP TABLE app_settings"); }));
  auto next = settings::default_settings();
  // Differs from the default of 3, so a store updated before the failed write would show up in the
  // snapshot below.
  next.general.countdown_seconds = 0;
  auto saved = save_settings_and_notify(core, next);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().code, AppErrorCode::Database);
  EXPECT_EQ(settings::settings_snapshot(*core).general.countdown_seconds, 3);
  EXPECT_TRUE(host->emitted.empty());
}

TEST_F(SettingsPersistence, OverlappingChangesOfDifferentFieldsAreBothKept) {
  constexpr int kRounds = 50;
  // Each round rewrites the whole document with one field changed. Were reading and writing not
  // one step, a thread could put back an old value of the other's field. A failed ASSERT_TRUE
  // leaves only this lambda, so the join still completes.
  std::thread microphone([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(
          update_settings_and_notify(core, [&](settings::Settings& s) { s.recording.microphone = i % 2 == 0; }));
    }
  });
  std::thread timer([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(update_settings_and_notify(
          core, [&](settings::Settings& s) { s.screenshots.timer_seconds = i % 2 == 0 ? 10 : 3; }));
    }
  });
  microphone.join();
  timer.join();
  // The last round has i = 49, which is odd, so the microphone must end as false and the timer as
  // 3.
  const auto final = settings::settings_snapshot(*core);
  EXPECT_FALSE(final.recording.microphone);  // the last change of each field survived
  EXPECT_EQ(final.screenshots.timer_seconds, 3);
  // The row must hold the same final document as memory, so the two may not be written in
  // different orders.
  EXPECT_EQ(*settings::parse_settings_json(*row(*core->db, "settings")), final);
}

}  // namespace
}  // namespace kovane
