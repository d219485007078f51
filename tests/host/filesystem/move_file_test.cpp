/*
 * Checks that a move carries a file's contents to the new path and removes the old one, and that a
 * taken name is refused. The first test stays inside one temporary tree. The second needs a folder
 * on another device and is skipped where there is none.
 */
#include "filesystem/move_file.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "host/core/temp_tree.h"

namespace kovane::filesystem {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempTree;

TEST(MoveFile, RenamesAndNeverOverwrites) {
  TempTree tree;
  const auto from = tree.write("sessions/s/capture.mp4", "frames");
  const auto to = tree.mkdir("recordings") / "Demo.mp4";
  ASSERT_TRUE(move_file(from, to));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_file(to), "frames");

  struct Case {
    const char* name;
    bool link;  // a dangling link holds the name as much as a file does
  };
  for (const auto& c : {Case{"file", false}, Case{"dangling link", true}}) {
    SCOPED_TRACE(c.name);
    const auto source = tree.write("sessions/t/capture.mp4", "new");
    const auto taken = tree / "recordings/Taken.mp4";
    // Frees the name for each round: the file written in the first would make creating the link
    // fail in the second. For a link, this removes the link itself.
    fs::remove(taken);
    if (c.link) {
      fs::create_symlink(tree / "nowhere", taken);
    } else {
      tree.write("recordings/Taken.mp4", "old");
    }
    auto moved = move_file(source, taken);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, AppErrorCode::InvalidPath);
    EXPECT_EQ(moved.error().message, "A file with that name already exists.");
    EXPECT_EQ(read_file(source), "new");
    // The dangling link has no contents to compare.
    if (!c.link) {
      EXPECT_EQ(read_file(taken), "old");
    }
  }

  auto missing = move_file(tree / "sessions/none.mp4", tree / "recordings/None.mp4");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, AppErrorCode::NotFound);
}

// /dev/shm is a volume of its own on Linux; the move then copies, flushes and deletes.
TEST(MoveFile, CopiesAcrossVolumesWithoutLeavingTemporaryFiles) {
  TempTree tree;
  struct stat here {
  }, shm{};
  // Different device numbers mean different file systems, between which a plain rename fails. On
  // one device the test would only repeat the rename case.
  if (::stat(tree.root().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second volume";
  }
  // mkdtemp fills in the six X's in place, so this must be a writable array, and the path is built
  // from it afterwards.
  char pattern[] = "/dev/shm/kovane-move-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path other = pattern;
  const auto from = tree.write("capture.mov", std::string(100000, 'v'));
  ASSERT_TRUE(move_file(from, other / "Demo.mov"));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_file(other / "Demo.mov"), std::string(100000, 'v'));
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
  // This folder lies outside the temporary tree, so the test has to remove it itself.
  fs::remove_all(other);
}

}  // namespace
}  // namespace kovane::filesystem
