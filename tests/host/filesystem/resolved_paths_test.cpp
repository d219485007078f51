#include "filesystem/resolved_paths.h"

#include <gtest/gtest.h>

#include "filesystem/within_dir.h"
#include "host/core/temp_tree.h"

namespace kovane::filesystem {
namespace {

namespace fs = std::filesystem;
using kovane::testing::TempTree;

// A library's files and what can go wrong with them: links at the file and at the folder,
// missing files and folders, a file where a folder should be, and paths not in their plain form.
class ResolvedPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("lib/a.mp4");
    tree.write("lib/b.mp4");
    tree.mkdir("lib/sub");
    tree.write("outside/secret.mp4");
    fs::create_symlink(tree / "outside/secret.mp4", tree / "lib/link.mp4");
    fs::create_symlink(tree / "nowhere.mp4", tree / "lib/dangling.mp4");
    fs::create_directory_symlink(tree / "outside", tree / "lib/out");
    fs::create_directory_symlink(tree / "lib", tree / "alias");
    fs::create_directory_symlink(tree / "gone", tree / "dangling-folder");
  }

  std::vector<fs::path> paths() const {
    return {tree / "lib/a.mp4",
            tree / "lib/b.mp4",
            tree / "lib/missing.mp4",
            tree / "lib/sub",
            tree / "lib/link.mp4",
            tree / "lib/dangling.mp4",
            tree / "lib/out/secret.mp4",
            tree / "lib/out/missing.mp4",
            tree / "alias/a.mp4",
            tree / "alias/missing.mp4",
            tree / "missing-folder/a.mp4",
            tree / "missing-folder/deeper/a.mp4",
            tree / "dangling-folder/a.mp4",
            tree / "lib/a.mp4/inside",
            fs::path((tree / "lib").string() + "//a.mp4"),
            tree / "lib/./a.mp4",
            tree / "lib/sub/../a.mp4",
            tree / "lib/",
            tree / "lib/.",
            "/",
            "relative/a.mp4"};
  }

  TempTree tree;
};

TEST_F(ResolvedPathsTest, AnswersAsEachPathResolvedOnItsOwn) {
  ResolvedPaths folders;
  // Twice: the second round is answered from the folders already resolved.
  for (int round = 0; round < 2; ++round) {
    for (const auto& path : paths()) {
      SCOPED_TRACE(path.string() + (round ? " (again)" : ""));
      std::error_code ec;
      const auto alone = fs::weakly_canonical(path, ec);
      const auto together = folders.weakly_canonical(path);
      ASSERT_EQ(together.has_value(), !ec);
      if (!together) continue;
      EXPECT_EQ(together->path, alone);
      EXPECT_EQ(together->regular_file, fs::is_regular_file(alone, ec));
    }
  }
}

TEST_F(ResolvedPathsTest, ComparableFormsMatchThoseOfOnePathAtATime) {
  ResolvedPaths folders;
  for (const auto& path : paths()) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(comparable_form(path, folders), comparable_form(path));
  }
}

}  // namespace
}  // namespace kovane::filesystem
