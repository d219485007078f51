#include "database/file_facts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filesystem/regular_file.h"
#include "temp_dir.h"

namespace kovane::database {
namespace {

namespace fs = std::filesystem;

// A folder of the kinds of entries a library folder can hold, with enough of them that a listing
// reads the folder instead of asking for each file; every answer must equal a stat of the path,
// which the host's one regular-file check makes.
TEST(FileFacts, AnswersAsAStatOfEachPathWould) {
  testing::TempDir dir;
  const fs::path folder = dir / "Videos";
  fs::create_directories(folder / "a folder.mp4");
  for (int i = 0; i < 40; ++i) std::ofstream(folder / ("take " + std::to_string(i) + ".mp4")) << "x";
  fs::create_symlink(folder / "take 1.mp4", folder / "link to a file.mp4");
  fs::create_symlink(folder / "a folder.mp4", folder / "link to a folder.mp4");
  fs::create_symlink(folder / "gone.mp4", folder / "dangling link.mp4");
  ASSERT_EQ(::mkfifo((folder / "pipe.mp4").c_str(), 0600), 0);
  std::ofstream(dir / "outside.mp4") << "x";

  struct Case {
    fs::path path;
    bool regular;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 40; ++i) cases.push_back({folder / ("take " + std::to_string(i) + ".mp4"), true});
  const std::vector<Case> odd = {
      {folder / "link to a file.mp4", true},
      {folder / "link to a folder.mp4", false},
      {folder / "dangling link.mp4", false},
      {folder / "a folder.mp4", false},
      {folder / "pipe.mp4", false},
      {folder / "missing.mp4", false},
      {folder / ".." / "outside.mp4", true},
      {folder / "take 1.mp4/", false},
      {fs::path("relative-name-that-is-not-there.mp4"), false},
      {dir / "outside.mp4", true},
  };
  cases.insert(cases.end(), odd.begin(), odd.end());

  FileFacts facts;
  // Twice: the second round is answered from the folder's listing.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path.string());
      EXPECT_EQ(facts.is_regular_file(c.path.string()), c.regular);
      EXPECT_EQ(filesystem::is_regular_file(c.path), c.regular);
    }
  }
}

// Files that come and go between two listings are seen by the next one.
TEST(FileFacts, EachListingReadsTheDiskAfresh) {
  testing::TempDir dir;
  for (int i = 0; i < 40; ++i) std::ofstream(dir / ("f" + std::to_string(i))) << "x";
  const auto path = (dir / "f7").string();
  {
    FileFacts facts;
    for (int i = 0; i < 40; ++i) facts.is_regular_file((dir / ("f" + std::to_string(i))).string());
    EXPECT_TRUE(facts.is_regular_file(path));
  }
  fs::remove(path);
  FileFacts later;
  for (int i = 0; i < 40; ++i) later.is_regular_file((dir / ("f" + std::to_string(i))).string());
  EXPECT_FALSE(later.is_regular_file(path));
}

}  // namespace
}  // namespace kovane::database
