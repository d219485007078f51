// The library as start-up meets it: the folders and the file it lays out, and a damaged file that
// must stop the program rather than be replaced.

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "lib/setup.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace kovane {
namespace {

using testing::LogCapture;
using testing::read_bytes;
using testing::TempDir;

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(LibraryAtStartUp, DataFolderAndLibraryFilesAreOwnerOnly) {
  TempDir home;
  const auto data = home / "data";

  auto core = build_core(data, home / "cache", nullptr, nullptr);

  ASSERT_TRUE(core.has_value()) << core.error().display();
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "library.sqlite3"), 0600u);
  // The write-ahead log holds committed rows too.
  for (const char* side : {"library.sqlite3-wal", "library.sqlite3-shm"}) {
    if (std::filesystem::exists(data / side)) EXPECT_EQ(mode_of(data / side), 0600u) << side;
  }
}

// A file that is not a library stops start-up with the database error and stays as it was.
TEST(LibraryAtStartUp, DamagedFileStopsStartUpAndIsKept) {
  TempDir home;
  const auto data = home / "data";
  std::filesystem::create_directories(data);
  const std::string damaged = "SQLite format 3" + std::string(4096, '\x7f');
  std::ofstream(data / "library.sqlite3", std::ios::binary) << damaged;
  LogCapture logs;

  auto core = build_core(data, home / "cache", nullptr, nullptr);

  ASSERT_FALSE(core.has_value());
  EXPECT_EQ(core.error().code, AppErrorCode::Database);
  EXPECT_EQ(core.error().message, "The library database reported an error.");
  EXPECT_EQ(logs.messages_of("kovane_capture_lib::errors").size(), 1u);
  EXPECT_EQ(read_bytes(data / "library.sqlite3"), damaged);
  EXPECT_FALSE(std::filesystem::exists(data / "library.sqlite3-wal"));
}

}  // namespace
}  // namespace kovane
