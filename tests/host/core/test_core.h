#pragma once

// A Core for tests: the library folders in a private temporary tree, a real library database
// file with the full schema, default settings, a recording Host and a recording native invoker.

#include <memory>

#include <gtest/gtest.h>

#include "core/core.h"
#include "database/library_database.h"
#include "host/core/recording_invoker.h"
#include "host/core/temp_tree.h"
#include "host/support/recording_host.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"

namespace kovane::testing {

class TestCore {
 public:
  TestCore() {
    core = std::make_shared<Core>();
    core->paths = LibraryPaths::under(tree / "data", tree / "cache");
    for (const auto* dir : {&core->paths.data_dir, &core->paths.cache_dir, &core->paths.sessions_dir,
                            &core->paths.thumbnails_dir, &core->paths.camera_tracks_dir, &core->paths.media_dir}) {
      std::filesystem::create_directories(*dir);
    }
    auto db = database::open_library(core->paths.database_path);
    if (!db) ADD_FAILURE() << db.error().display();
    core->db = db ? *db : nullptr;
    core->settings = std::make_shared<settings::SettingsStore>(core->db, settings::default_settings());
    core->native = native;
    core->host = host;
    core->recorder = std::make_shared<recorder::Recorder>();
  }

  // Changes the settings in place, as a save would.
  template <class F>
  void edit_settings(F&& change) {
    auto done = core->settings->write([&](const settings::Settings& current) -> AppResult<settings::Settings> {
      settings::Settings next = current;
      change(next);
      return next;
    });
    ASSERT_TRUE(done);
  }

  // Puts the recorder into a running session.
  void start_session(const std::string& id, recorder::RecorderState state = recorder::RecorderState::Recording) {
    core->recorder->with_session([&](recorder::Session& session) {
      session = recorder::Session{};
      session.state = state;
      session.session_id = id;
    });
  }

  // Runs SQL on the library file, failing the test on error.
  void sql(std::string_view statement) {
    auto done = core->db->with([&](database::Connection& c) { return c.execute_batch(statement); });
    ASSERT_TRUE(done) << done.error().message;
  }

  TempTree tree;
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<RecordingInvoker> native = std::make_shared<RecordingInvoker>();
  CoreRef core;
};

}  // namespace kovane::testing
