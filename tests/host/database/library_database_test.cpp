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
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(pragma_text(**db, "journal_mode"), "wal");
  EXPECT_EQ(pragma_text(**db, "synchronous"), "1");
  EXPECT_EQ(pragma_text(**db, "foreign_keys"), "1");
  EXPECT_EQ(pragma_text(**db, "busy_timeout"), "5000");
  EXPECT_EQ(pragma_text(**db, "user_version"), "12");
}

TEST(OpenLibrary, ReopeningACurrentFileRunsNoMigration) {
  TempDir dir;
  ASSERT_TRUE(open_library(dir / "library.sqlite3").has_value());
  LogCapture logs;

  ASSERT_TRUE(open_library(dir / "library.sqlite3").has_value());

  EXPECT_TRUE(logs.messages_of("kovane_capture_lib::database").empty());
}

// A damaged library must stop start-up and stay on disk as it was, so nothing the user had is lost.
TEST(OpenLibrary, FileThatIsNotADatabaseIsReportedAndLeftUntouched) {
  TempDir dir;
  const auto file = dir / "library.sqlite3";
  const std::string garbage(8192, '\x5a');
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
  auto db = open_library(dir / "missing-folder" / "library.sqlite3");
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().code, AppErrorCode::Database);
}

// A process that dies right after a commit keeps the committed row: the write-ahead log is on disk.
TEST(OpenLibrary, CommittedRowSurvivesAProcessThatDies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child re-runs this test from the start; it finds the parent's folder in the environment.
  constexpr const char* kFolderVariable = "KOVANE_DB_CRASH_TEST_DIR";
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
  ASSERT_TRUE(open_library(file).has_value());

  EXPECT_EXIT(
      {
        auto db = open_library(file);
        if (!db) std::_Exit(1);
        auto inserted = (*db)->with([](Connection& c) {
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

TEST(SqliteConversion, MissingRowIsNotFoundAndOtherFailuresAreLoggedDatabaseErrors) {
  TempDir dir;
  auto db = open_library(dir / "library.sqlite3");
  ASSERT_TRUE(db.has_value());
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
    ASSERT_EQ(lines.size(), c.logged);
    if (c.logged) {
      EXPECT_EQ(lines[0], "database error: " + c.error.message);
    }
  }
}

}  // namespace
}  // namespace kovane::database
