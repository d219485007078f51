/*
 * Checks, in a real temporary folder, the creation of private folders, whole-file writes, the
 * creation of new files and renames that must not replace anything. Besides the returned results,
 * the tests look at what is left on disk: contents, permission bits and the number of entries.
 * Refused calls matter as much as successful ones, since they must leave the existing files as
 * they were.
 */
#include "filesystem/file_writes.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/core/temp_tree.h"

namespace kovane::filesystem {
namespace {

using kovane::testing::read_file;
using kovane::testing::TempTree;

// Keeps the permission bits and drops the file type. The struct starts out zeroed, so a path that
// cannot be read gives 0, which matches none of the modes expected here.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Hidden entries count too, so a temporary file left behind shows up as a higher number.
std::size_t entries_in(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(CreatePrivateDir, CreatesPrivateFoldersAndTightensAnExistingOne) {
  TempTree tree;
  // Both levels are missing, and the parent must come out as private as the folder asked for.
  ASSERT_TRUE(create_private_dir(tree / "a/b"));
  EXPECT_EQ(mode_of(tree / "a"), 0700u);
  EXPECT_EQ(mode_of(tree / "a/b"), 0700u);

  tree.mkdir("open");
  std::filesystem::permissions(tree / "open", std::filesystem::perms(0755));
  ASSERT_TRUE(create_private_dir(tree / "open"));
  EXPECT_EQ(mode_of(tree / "open"), 0700u);
}

TEST(CreatePrivateDir, RefusesAFileInTheWay) {
  TempTree tree;
  tree.write("file");
  // The file is the target itself in the first case and its parent in the second. Both must give
  // the same error.
  for (const char* target : {"file", "file/sub"}) {
    SCOPED_TRACE(target);
    const auto result = create_private_dir(tree / target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, AppErrorCode::Io);
    EXPECT_EQ(result.error().message, "A file operation failed (not a directory).");
  }
}

TEST(WriteFileAtomic, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempTree tree;
  const auto target = tree / "doc.json";
  ASSERT_TRUE(write_file_atomic(target, "first"));
  // Without an Overwrite argument, an existing file is replaced.
  ASSERT_TRUE(write_file_atomic(target, "second"));
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(entries_in(tree.root()), 1u);
}

TEST(WriteFileAtomic, RefuseKeepsTheExistingFile) {
  TempTree tree;
  const auto target = tree.write("clip.mp4", "original");
  const auto result = write_file_atomic(target, "new", Overwrite::Refuse);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "A file operation failed (entity already exists).");
  EXPECT_EQ(read_file(target), "original");
  // A refused write must not leave a temporary file of its own beside the original.
  EXPECT_EQ(entries_in(tree.root()), 1u);

  ASSERT_TRUE(write_file_atomic(tree / "fresh.mp4", "new", Overwrite::Refuse));
  EXPECT_EQ(read_file(tree / "fresh.mp4"), "new");
}

TEST(WriteFileAtomic, WorksForTheLongestFileName) {
  TempTree tree;
  // 255 bytes is the usual limit for one name on Linux, so a temporary name made by adding to the
  // target's name would be too long.
  const auto target = tree / std::string(255, 'n');
  ASSERT_TRUE(write_file_atomic(target, "long"));
  EXPECT_EQ(read_file(target), "long");
  EXPECT_EQ(entries_in(tree.root()), 1u);
}

TEST(WriteFileAtomic, MissingFolderIsNotFound) {
  TempTree tree;
  const auto result = write_file_atomic(tree / "missing/doc.json", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, AppErrorCode::NotFound);
  EXPECT_EQ(result.error().message, "The file could not be found.");
}

TEST(WriteFileAtomic, AppliesTheMode) {
  TempTree tree;
  ASSERT_TRUE(write_file_atomic(tree / "secret", "x", Overwrite::Replace, 0600));
  EXPECT_EQ(mode_of(tree / "secret"), 0600u);
}

TEST(CreateNewFile, NeverOpensSomethingAlreadyThere) {
  TempTree tree;
  tree.write("taken", "keep");
  // A check that follows links would find nothing here, and an ordinary creating open would make
  // the file the link points to. The link itself must count as taken, and its target must not
  // appear.
  std::filesystem::create_symlink(tree / "target-outside", tree / "dangling");

  for (const char* name : {"taken", "dangling"}) {
    SCOPED_TRACE(name);
    const auto result = create_new_file(tree / name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "A file operation failed (entity already exists).");
  }
  EXPECT_EQ(read_file(tree / "taken"), "keep");
  EXPECT_FALSE(std::filesystem::exists(tree / "target-outside"));

  auto created = create_new_file(tree / "new");
  ASSERT_TRUE(created);
  ASSERT_TRUE(write_all(created->get(), "hello"));
  // Closed before it is read back, with the result checked because some write errors only surface
  // on close.
  EXPECT_EQ(created->close(), 0);
  EXPECT_EQ(read_file(tree / "new"), "hello");
}

TEST(RenameNoReplace, MovesOnlyOntoAFreeName) {
  TempTree tree;
  const auto from = tree.write("from", "a");
  const auto taken = tree.write("taken", "b");
  // A refusal must leave both files in place with their own contents.
  ASSERT_FALSE(rename_no_replace(from, taken));
  EXPECT_EQ(read_file(taken), "b");
  EXPECT_EQ(read_file(from), "a");
  ASSERT_TRUE(rename_no_replace(from, tree / "free"));
  EXPECT_EQ(read_file(tree / "free"), "a");
  EXPECT_FALSE(std::filesystem::exists(from));
}

}  // namespace
}  // namespace kovane::filesystem
