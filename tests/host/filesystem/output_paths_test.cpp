/*
 * Checks how a free output path is found: the plain name first, then " 2", " 3" and so on, passing
 * over names that exist on disk or were handed out earlier. Several tests use a NameReservations
 * of their own and pass in the time, while one goes through the process-wide list. The last test
 * covers creating the output folder.
 */
#include "filesystem/output_paths.h"

#include <string>

#include <gtest/gtest.h>

#include "host/core/temp_tree.h"

namespace kovane::filesystem {
namespace {

using namespace std::chrono_literals;
using kovane::testing::TempTree;

TEST(UniqueOutputPath, SkipsExistingFiles) {
  TempTree tree;
  tree.write("Clip.mp4");
  tree.write("Clip 2.mp4");
  NameReservations names;
  EXPECT_EQ(names.reserve(tree.root(), "Clip", "mp4", {}), tree / "Clip 3.mp4");
}

TEST(UniqueOutputPath, ReservationsExpireOnlyWhenANewNameIsReserved) {
  TempTree tree;
  NameReservations names;
  // The time is an argument, so expiry can be tested without waiting.
  const std::chrono::steady_clock::time_point start{};
  EXPECT_EQ(names.reserve(tree.root(), "Clip", "mp4", start), tree / "Clip.mp4");
  EXPECT_EQ(names.reserve(tree.root(), "Clip", "mp4", start + 1s), tree / "Clip 2.mp4");
  // Much later, neither file was written: the stale names still count during the search and
  // are dropped afterwards.
  EXPECT_EQ(names.reserve(tree.root(), "Clip", "mp4", start + 700s), tree / "Clip 3.mp4");
  // The call at 700 s dropped the two old names after its search, so the plain name is free again
  // one second later.
  EXPECT_EQ(names.reserve(tree.root(), "Clip", "mp4", start + 701s), tree / "Clip.mp4");
}

TEST(UniqueOutputPath, FoldersAndDanglingLinksTakeTheName) {
  TempTree tree;
  tree.mkdir("Clip.mp4");
  // A check that follows links would take this name for free.
  std::filesystem::create_symlink(tree / "nowhere", tree / "Clip 2.mp4");
  NameReservations names;
  EXPECT_EQ(names.reserve(tree.root(), "Clip", "mp4", {}), tree / "Clip 3.mp4");
}

TEST(UniqueOutputPath, LongStemsAreCutOnACharacterBoundaryLeavingRoomForTheCounter) {
  TempTree tree;
  std::string stem = "a";
  for (int i = 0; i < 150; ++i) stem += "\u00e9";  // 301 bytes
  // 255 bytes less " ", twenty counter digits and ".mp4" leave 230, which would split an "é".
  std::string expected = "a";
  // The leading one-byte "a" makes the limit fall inside a character: 1 + 114 × 2 = 229 bytes fit
  // in 230, and one more "é" would need 231.
  for (int i = 0; i < 114; ++i) expected += "\u00e9";
  NameReservations names;
  EXPECT_EQ(names.reserve(tree.root(), stem, "mp4", {}), tree / (expected + ".mp4"));
  const auto second = names.reserve(tree.root(), stem, "mp4", {});
  // The counter's room was already set aside, so the second name keeps the same cut stem.
  EXPECT_EQ(second, tree / (expected + " 2.mp4"));
  // Opening the file shows that the file system accepts a name of this length.
  EXPECT_TRUE(std::ofstream(second).good());
}

TEST(UniqueOutputPath, ProcessWideListHandsOutDifferentNames) {
  TempTree tree;
  EXPECT_EQ(unique_output_path(tree.root(), "Take", "mov"), tree / "Take.mov");
  // Nothing was written to the folder, so it is the reservation alone that leads to " 2".
  EXPECT_EQ(unique_output_path(tree.root(), "Take", "mov"), tree / "Take 2.mov");
  // A failed attempt gives its name back: the next try in the still empty folder gets it again.
  release_output_path(tree / "Take.mov");
  EXPECT_EQ(unique_output_path(tree.root(), "Take", "mov"), tree / "Take.mov");
}

TEST(CreateOutputDir, CreatesParentsAndRefusesAFile) {
  TempTree tree;
  EXPECT_TRUE(create_output_dir(tree / "a/b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(tree / "a/b/c"));
  // A folder that already exists counts as success.
  EXPECT_TRUE(create_output_dir(tree / "a/b/c"));

  tree.write("file");
  // The file stands at the target itself, then at its parent. Both are reported as InvalidPath,
  // where create_private_dir gives Io.
  for (const char* target : {"file", "file/sub"}) {
    SCOPED_TRACE(target);
    const auto result = create_output_dir(tree / target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, AppErrorCode::InvalidPath);
    EXPECT_EQ(result.error().message, "kovane capture could not create the output folder.");
  }
}

}  // namespace
}  // namespace kovane::filesystem
