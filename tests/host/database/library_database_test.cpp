#include "database/library_database.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "database/migrations.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace kovane::database {
namespace {

using testing::LogCapture;
using testing::read_bytes;
using testing::TempDir;

std::string pragma_text(Db& db, const char* pragma) {
  return db.with([&](Connection& c) {
    auto stmt = c.prepare(std::string("PRAGMA ") + pragma);
    EXPECT_TRUE(stmt.has_value());
    EXPECT_TRUE(stmt->step().value_or(false));
    return stmt->column_text(0);
  });
}

TEST(OpenLibrary, NewFileIsPrivateConfiguredAndCurrent) {
  TempDir dir;
  const auto file = dir / "library.sqlite3";

  auto db = open_library(file);

  ASSERT_TRUE(db.has_value()) << db.error().display();
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(pragma_text(**db, "journal_mode"), "wal");
  // SQLite reports synchronous as a number, where 1 means NORMAL. This setting, foreign_keys and
  // busy_timeout belong to the connection and not to the file, so they must be set on each open.
  EXPECT_EQ(pragma_text(**db, "synchronous"), "1");
  EXPECT_EQ(pragma_text(**db, "foreign_keys"), "1");
  EXPECT_EQ(pragma_text(**db, "busy_timeout"), "5000");
  EXPECT_EQ(pragma_text(**db, "user_version"), "12");
}

TEST(OpenLibrary, ReopeningACurrentFileRunsNoMigration) {
  TempDir dir;
  ASSERT_TRUE(open_library(dir / "library.sqlite3").has_value());
  // Starts after the first open, whose migration lines would otherwise be counted. That first
  // library is a temporary and is already gone here.
  LogCapture logs;

  ASSERT_TRUE(open_library(dir / "library.sqlite3").has_value());

  EXPECT_TRUE(logs.messages_of("kovane_capture_lib::database").empty());
}

// A damaged library must stop start-up and stay on disk as it was, so nothing the user had is lost.
TEST(OpenLibrary, FileThatIsNotADatabaseIsReportedAndLeftUntouched) {
  TempDir dir;
  const auto file = dir / "library.sqlite3";
  const std::string garbage(8192, '\x5a');
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the library is opened.
  std::ofstream(file, std::ios::binary) << garbage;
  LogCapture logs;

  auto db = open_library(file);

  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().code, AppErrorCode::Database);
  EXPECT_EQ(db.error().message, "The library database reported an error.");
  EXPECT_EQ(logs.messages_of("kovane_capture_lib::errors").size(), 1u);
  EXPECT_EQ(read_bytes(file), garbage);
}

TEST(OpenLibrary, UnreachableFolderIsReported) {
  TempDir dir;
  // SQLite creates a missing file but not a missing folder, and the test expects open_library to
  // report that.
  auto db = open_library(dir / "missing-folder" / "library.sqlite3");
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().code, AppErrorCode::Database);
}

// A process that dies right after a commit keeps the committed row: the write-ahead log is on disk.
TEST(OpenLibrary, CommittedRowSurvivesAProcessThatDies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child re-runs this test from the start; it finds the parent's folder in the environment.
  constexpr const char* kFolderVariable = "KOVANE_DB_CRASH_TEST_DIR";
  // Filled in the parent alone. The child uses the inherited path and so neither creates nor
  // removes a folder of its own.
  std::optional<TempDir> own;
  std::filesystem::path folder;
  if (const char* inherited = std::getenv(kFolderVariable)) {
    folder = inherited;
  } else {
    own.emplace();
    folder = own->path();
    ::setenv(kFolderVariable, folder.c_str(), 1);
  }
  const auto file = folder / "library.sqlite3";
  // Creates the schema before the child inserts its row. The child passes here too and finds the
  // file already current.
  ASSERT_TRUE(open_library(file).has_value());

  EXPECT_EXIT(
      {
        auto db = open_library(file);
        if (!db) std::_Exit(1);
        auto inserted = (*db)->with([](Connection& c) {
          // _Exit runs no destructors, so the connection is not closed and SQLite gets no chance
          // to tidy up its journal. The exit codes tell the failures apart: 1 for the open, 2 for
          // the insert.
          return c.execute("INSERT INTO app_settings (key, value_json, updated_at) VALUES ('k', '1', 't')");
        });
        std::_Exit(inserted ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");

  ::unsetenv(kFolderVariable);
  auto db = open_library(file);
  ASSERT_TRUE(db.has_value());
  auto count = (*db)->with([](Connection& c) {
    auto stmt = c.prepare("SELECT count(*) FROM app_settings WHERE key = 'k'");
    EXPECT_TRUE(stmt->step().value_or(false));
    return stmt->column_int64(0);
  });
  EXPECT_EQ(count, 1);
}

// A library with a few rows, and what a user who copies or backs up "library.sqlite3" on its own
// gets: the rows in that file, read without its journal beside it.
class CloseLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_library(file);
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    db = *opened;
    // Adds the keys before0 and before1, the two rows the tests count later.
    ASSERT_TRUE(insert_rows("before", 2));
  }

  // The keys are the prefix and a number, and the key is the table's primary key, so a second call
  // needs another prefix.
  AppStatus insert_rows(std::string_view prefix, int count) {
    auto inserted = db->with([&](Connection& c) -> SqlStatus {
      for (int i = 0; i < count; ++i) {
        auto done = c.execute("INSERT INTO app_settings (key, value_json, updated_at) VALUES (?1, '1', 't')",
                              std::string(prefix) + std::to_string(i));
        if (!done) return std::unexpected(done.error());
      }
      return {};
    });
    if (!inserted) return std::unexpected(app_error_from_sqlite(inserted.error()));
    return {};
  }

  // -1 when the copy does not even hold the table.
  std::int64_t rows_in_a_copy_of_the_file_alone() {
    // The copy lies in another folder because SQLite looks for a journal by the database's name
    // beside it; there it finds none.
    const auto copy = elsewhere / "copied.sqlite3";
    // copy_file fails when the target exists, and one test copies more than once.
    std::filesystem::remove(copy);
    std::filesystem::copy_file(file, copy);
    // Opened without open_library, whose migrations would create the missing table and turn the -1
    // into 0.
    auto connection = Connection::open(copy);
    if (!connection) return -1;
    auto stmt = connection->prepare("SELECT count(*) FROM app_settings");
    if (!stmt || !stmt->step().value_or(false)) return -1;
    return stmt->column_int64(0);
  }

  bool journal_left() const {
    return std::filesystem::exists(dir / "library.sqlite3-wal") || std::filesystem::exists(dir / "library.sqlite3-shm");
  }

  // The order matters: file is built from dir, and db is declared last so that it is released
  // before the folders are removed.
  TempDir dir;
  TempDir elsewhere;
  std::filesystem::path file = dir / "library.sqlite3";
  std::shared_ptr<Db> db;
};

TEST_F(CloseLibrary, TheFileAloneHoldsEveryRowOnceClosedAndItsJournalIsGone) {
  // While open, the rows (and the schema) are in the journal only.
  EXPECT_EQ(rows_in_a_copy_of_the_file_alone(), -1);

  // Begins after SetUp, so the migration lines of the first open are not among the captured ones.
  LogCapture logs;
  ASSERT_TRUE(close_library(*db));

  EXPECT_FALSE(journal_left());
  EXPECT_EQ(rows_in_a_copy_of_the_file_alone(), 2);
  EXPECT_EQ(logs.messages_of("kovane_capture_lib::database"), std::vector<std::string>{"closed the library database"});

  // Whatever still runs afterwards gets an error, not a crash, and a second close does nothing.
  auto late = db->with([](Connection& c) { return c.execute("DELETE FROM app_settings"); });
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "the database connection is closed");
  EXPECT_FALSE(db->with([](Connection& c) { return c.execute_batch("DELETE FROM app_settings"); }));
  EXPECT_FALSE(db->with([](Connection& c) { return c.in_transaction(); }));
  // The second close is a success, and the count below shows that the two late deletes changed
  // nothing.
  EXPECT_TRUE(close_library(*db));
  EXPECT_EQ(rows_in_a_copy_of_the_file_alone(), 2);
}

// A statement left alive would keep the journal: the close says so, naming it, and the
// connection stays usable until the statement is gone.
TEST_F(CloseLibrary, AStatementStillAliveFailsTheCloseLoudly) {
  // The statement is returned out of with() and so outlives the call that prepared it.
  auto kept = db->with([](Connection& c) { return c.prepare("SELECT key FROM app_settings"); });
  ASSERT_TRUE(kept);

  LogCapture logs;
  auto closed = close_library(*db);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().code, AppErrorCode::Database);
  EXPECT_EQ(
      logs.messages_of("kovane_capture_lib::database"),
      std::vector<std::string>{"could not close the library database: unable to close due to unfinalized "
                               "statements or unfinished backups (still open: \"SELECT key FROM app_settings\")"});
  // A failed close must leave the connection working, so this insert goes through and adds a third
  // row.
  EXPECT_TRUE(insert_rows("after", 1));

  *kept = Statement();
  // Assigning an empty Statement has released the old one, so this close succeeds. The copy then
  // holds two rows from SetUp and one added after the failed close.
  ASSERT_TRUE(close_library(*db));
  EXPECT_FALSE(journal_left());
  EXPECT_EQ(rows_in_a_copy_of_the_file_alone(), 3);
}

TEST(SqliteConversion, MissingRowIsNotFoundAndOtherFailuresAreLoggedDatabaseErrors) {
  TempDir dir;
  auto db = open_library(dir / "library.sqlite3");
  ASSERT_TRUE(db.has_value());
  // Provokes a real SQLite error by putting NULL into a NOT NULL column, for use in the second
  // case.
  auto constraint = (*db)->with([](Connection& c) {
    return c.execute("INSERT INTO app_settings (key, value_json, updated_at) VALUES ('k', NULL, 't')");
  });
  ASSERT_FALSE(constraint.has_value());

  struct Case {
    const char* name;
    SqliteError error;
    AppErrorCode code;
    const char* message;
    std::size_t logged;
  };
  const Case cases[] = {
      {"no row", SqliteError::query_returned_no_rows(), AppErrorCode::NotFound, "The item could not be found.", 0},
      {"constraint", constraint.error(), AppErrorCode::Database, "The library database reported an error.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    auto converted = app_error_from_sqlite(c.error);
    EXPECT_EQ(converted.code, c.code);
    EXPECT_EQ(converted.message, c.message);
    auto lines = logs.messages_of("kovane_capture_lib::errors");
    // Stops the test on a wrong count, so that lines[0] is read only when it exists.
    ASSERT_EQ(lines.size(), c.logged);
    if (c.logged) {
      // SQLite's own words go to the log, while the error handed on carries the general message.
      EXPECT_EQ(lines[0], "database error: " + c.error.message);
    }
  }
}

}  // namespace
}  // namespace kovane::database
