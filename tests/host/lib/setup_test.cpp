/*
 * The tests build the program's core in a temporary folder and look at what start-up leaves on
 * disk and in the database. SetupTest covers build_core: the folders, their modes and the error
 * when one can't be made. SessionSweep starts from a built core, puts rows into the session
 * journal and runs mark_interrupted_sessions over them. One test also ends the core and opens a
 * copy of its library file with a second one.
 */
#include "lib/setup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "database/connection.h"
#include "host/core/recording_invoker.h"
#include "host/core/temp_tree.h"
#include "host/database/log_capture.h"
#include "host/support/recording_host.h"

namespace kovane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Gives the permission bits with the setuid, setgid and sticky bits, so an exact comparison
// catches those too. A path that can't be read gives 0, which matches none of the modes expected
// here.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Each test gets its own tree and host. build() can be called after a test has prepared the tree,
// which is how an open folder or a misplaced file gets there before start-up.
class SetupTest : public ::testing::Test {
 protected:
  AppResult<CoreRef> build() {
    return build_core(tree / "data", tree / "cache", std::make_shared<testing::RecordingInvoker>(), host);
  }

  TempTree tree;
  std::shared_ptr<testing::RecordingHost> host = std::make_shared<testing::RecordingHost>();
};

TEST_F(SetupTest, FirstStartLaysOutPrivateFoldersAndAPrivateDatabase) {
  // A folder left open by an earlier run is tightened too.
  fs::create_directories(tree / "data" / "media");
  ::chmod((tree / "data" / "media").c_str(), 0755);

  auto core = build();
  ASSERT_TRUE(core) << core.error().display();
  const LibraryPaths& paths = (*core)->paths;
  for (const auto* dir :
       {&paths.data_dir, &paths.cache_dir, &paths.sessions_dir, &paths.thumbnails_dir, &paths.cursor_tracks_dir,
        &paths.keystroke_tracks_dir, &paths.clean_captures_dir, &paths.camera_tracks_dir, &paths.media_dir}) {
    SCOPED_TRACE(dir->string());
    EXPECT_TRUE(fs::is_directory(*dir));
    EXPECT_EQ(mode_of(*dir), 0700u);
  }
  EXPECT_EQ(paths.thumbnails_dir, tree / "cache" / "thumbnails");
  EXPECT_EQ(paths.database_path, tree / "data" / "library.sqlite3");
  EXPECT_EQ(mode_of(paths.database_path), 0600u);
  EXPECT_TRUE((*core)->settings);
  EXPECT_TRUE((*core)->presets);
  EXPECT_TRUE((*core)->recorder);
  EXPECT_FALSE((*core)->capture_panel_dismissed.load());
}

TEST_F(SetupTest, AFileInPlaceOfAFolderStopsStartUpWithTheFileError) {
  // The name of the sessions folder is taken by a plain file before the core is built, so making
  // that folder has to fail.
  tree.write("data/sessions", "not a folder");
  testing::LogCapture logs;
  auto core = build();
  ASSERT_FALSE(core);
  EXPECT_EQ(core.error().code, AppErrorCode::Io);
  EXPECT_EQ(core.error().message, "A file operation failed (not a directory).");
  // Folders after the failing one are not attempted.
  EXPECT_FALSE(fs::exists(tree / "cache" / "thumbnails"));
  EXPECT_FALSE(fs::exists(tree / "data" / "library.sqlite3"));
}

// Builds the core before each test. An ASSERT that fails in SetUp keeps the test body from
// running, so the tests can use core without checking it.
class SessionSweep : public SetupTest {
 protected:
  void SetUp() override {
    auto built = build();
    ASSERT_TRUE(built) << built.error().display();
    core = *built;
  }

  // Writes the row with plain SQL, so any state can be set, even one the program doesn't know. The
  // time 'then' is a marker: a row that still has it was not touched by the sweep.
  void add_session(const std::string& id, const std::string& state) {
    auto done = core->db->with([&](database::Connection& c) {
      return c.execute(
          "INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json, started_at, updated_at) "
          "VALUES (?1, ?2, '/tmp/x.mov', '{}', '{}', 'then', 'then')",
          id, state);
    });
    ASSERT_TRUE(done) << done.error().message;
  }

  struct Row {
    std::string state;
    std::optional<std::string> last_state;
    std::string updated_at;
  };
  Row row(const std::string& id) {
    auto read = core->db->with([&](database::Connection& c) -> database::SqlResult<Row> {
      auto statement = c.prepare("SELECT state, last_state, updated_at FROM recording_sessions WHERE id = ?1");
      if (!statement) return std::unexpected(statement.error());
      if (auto bound = statement->bind(1, id); !bound) return std::unexpected(bound.error());
      auto step = statement->step();
      if (!step) return std::unexpected(step.error());
      Row out{statement->column_text(0), std::nullopt, statement->column_text(2)};
      // NULL is kept apart from an empty string, because a session that was not swept must have no
      // last state at all.
      if (!statement->column_is_null(1)) out.last_state = statement->column_text(1);
      return out;
    });
    EXPECT_TRUE(read);
    // EXPECT is used above because ASSERT can't be used in a function that returns a value. After
    // a failed read the test goes on with a blank row.
    return read ? *read : Row{};
  }

  CoreRef core;
};

TEST_F(SessionSweep, MarksOnlyActiveSessionsInterruptedAndKeepsTheirOldState) {
  const std::vector<std::string> active{"preparing",  "recording",  "paused",    "stopping",
                                        "finalizing", "processing", "recovering"};
  for (const auto& state : active) add_session("a-" + state, state);
  // These must stay as they are. The row already "interrupted" keeps its empty last_state, so the
  // sweep doesn't write over what an earlier one recorded, and "Recording" shows that the state is
  // compared with its capitals.
  for (const char* state : {"interrupted", "completed", "failed", "idle", "Recording"})
    add_session(std::string("b-") + state, state);
  testing::LogCapture logs;

  ASSERT_TRUE(mark_interrupted_sessions(core));

  for (const auto& state : active) {
    SCOPED_TRACE(state);
    const Row r = row("a-" + state);
    EXPECT_EQ(r.state, "interrupted");
    EXPECT_EQ(r.last_state, state);
    EXPECT_NE(r.updated_at, "then");
  }
  for (const char* state : {"interrupted", "completed", "failed", "idle", "Recording"}) {
    SCOPED_TRACE(state);
    const Row r = row(std::string("b-") + state);
    EXPECT_EQ(r.state, state);
    EXPECT_FALSE(r.last_state);
    EXPECT_EQ(r.updated_at, "then");
  }
  // One message for the whole sweep, counting the 7 rows changed and not the 12 in the table.
  EXPECT_EQ(logs.messages_of("kovane_capture_lib::core"),
            std::vector<std::string>{"7 recording session(s) were interrupted by an unexpected exit"});
}

TEST_F(SessionSweep, AQuietJournalLogsNothingButStillOpensFoldersAndCleansUp) {
  add_session("done", "completed");
  fs::create_directories(core->paths.sessions_dir / "empty");
  testing::LogCapture logs;

  ASSERT_TRUE(mark_interrupted_sessions(core));

  EXPECT_TRUE(logs.messages_of("kovane_capture_lib::core").empty());
  EXPECT_FALSE(fs::exists(core->paths.sessions_dir / "empty"));
  // The host's list of allowed paths is read with its mutex held.
  std::lock_guard lock(host->mutex);
  EXPECT_NE(std::find(host->allowed_paths.begin(), host->allowed_paths.end(), core->paths.media_dir.string()),
            host->allowed_paths.end());
}

// Moved or backed up on its own after a clean end, the library file is the whole library: the
// next start there finds the session it journalled.
TEST_F(SessionSweep, AfterTheCoreEndsTheLibraryFileAloneHoldsItsRows) {
  add_session("moved", "recording");

  end_core(*core);

  // In SQLite's write-ahead mode committed rows can sit in the "-wal" file until they are moved
  // into the main one. If that file were left behind, the copy made below could lack the session.
  EXPECT_FALSE(fs::exists(core->paths.database_path.string() + "-wal"));
  fs::create_directories(tree / "moved");
  fs::copy_file(core->paths.database_path, tree / "moved" / "library.sqlite3");
  auto moved = build_core(tree / "moved", tree / "moved-cache", std::make_shared<testing::RecordingInvoker>(), host);
  ASSERT_TRUE(moved) << moved.error().display();
  // From here row() and the sweep work on the copied library, since both go through this member.
  core = *moved;
  ASSERT_TRUE(mark_interrupted_sessions(core));
  EXPECT_EQ(row("moved").state, "interrupted");
  EXPECT_EQ(row("moved").last_state, "recording");
}

TEST_F(SessionSweep, ADatabaseFailureIsFatal) {
  // Without its table the sweep's first statement fails, which must reach the caller as an error
  // instead of counting as nothing to do.
  ASSERT_TRUE(core->db->with([](database::Connection& c) { return c.execute_batch("DROP TABLE recording_sessions"); }));
  auto swept = mark_interrupted_sessions(core);
  ASSERT_FALSE(swept);
  EXPECT_EQ(swept.error().code, AppErrorCode::Database);
}

}  // namespace
}  // namespace kovane
