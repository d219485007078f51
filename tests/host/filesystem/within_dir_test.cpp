/*
 * Checks how is_within_dir judges containment on a real tree with folders, files and symlinks. A
 * table of paths is compared with lib, then a separate test puts a link behind a missing
 * component. Paths that exist are judged by where their links and dots really lead. A path with
 * ".." after a missing component is refused, even where plain text reduction would leave it inside
 * lib.
 */
#include "filesystem/within_dir.h"

#include <gtest/gtest.h>

#include "host/core/temp_tree.h"

namespace kovane::filesystem {
namespace {

using kovane::testing::TempTree;

TEST(IsWithinDir, ComparesResolvedComponents) {
  TempTree tree;
  tree.mkdir("lib/sub");
  tree.mkdir("libx");
  tree.mkdir("outside");
  tree.write("lib/file");
  tree.write("outside/secret");
  std::filesystem::create_symlink(tree / "lib/file", tree / "outside/link-in");
  std::filesystem::create_symlink(tree / "outside", tree / "lib/link-out");
  std::filesystem::create_symlink(tree / "lib", tree / "alias");

  struct Case {
    const char* name;
    std::filesystem::path path;
    bool inside;
  };
  // "libx" begins with the same letters as "lib", so comparing strings instead of whole components
  // would wrongly accept it. "lib/missing/../new" reduces to lib/new but is still expected to be
  // outside, because nothing on disk can resolve dots behind a missing folder.
  const Case cases[] = {
      {"the folder itself", tree / "lib", true},
      {"trailing separator", tree / "lib/", true},
      {"a file in it", tree / "lib/file", true},
      {"a missing file in it", tree / "lib/new.mp4", true},
      {"a missing file in a missing subfolder", tree / "lib/a/b/new.mp4", true},
      {"a sibling with a longer name", tree / "libx", false},
      {"a sibling's file", tree / "libx/file", false},
      {"an outside link to a file inside", tree / "outside/link-in", true},
      {"an inside link to a folder outside", tree / "lib/link-out/secret", false},
      {"a missing file behind an inside link to outside", tree / "lib/link-out/new", false},
      {"existing path with dots", tree / "lib/sub/../file", true},
      {"existing path leaving through dots", tree / "lib/sub/../../outside/secret", false},
      {"missing tail leaving through dots", tree / "lib/missing/../../outside/secret", false},
      {"missing tail with dots that stay inside", tree / "lib/missing/../new", false},
      {"the folder reached through a link", tree / "alias/file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_within_dir(c.path, tree / "lib"), c.inside);
  }
}

TEST(IsWithinDir, MissingTailCannotEscapeThroughALinkCreatedLater) {
  TempTree tree;
  tree.mkdir("lib");
  tree.mkdir("outside");
  // The link exists from the start here; only "missing" does not, and creating it would make the
  // path lead outside.
  std::filesystem::create_symlink(tree / "outside", tree / "lib/link");
  // Lexically "lib/link/x" once "missing" is gone; through the link that is outside.
  EXPECT_FALSE(is_within_dir(tree / "lib/missing/../link/x", tree / "lib"));
}

}  // namespace
}  // namespace kovane::filesystem
