/*
 * Checks which asset URLs a scope turns into file paths and which status it refuses the others
 * with. Real files, folders and links are laid out in a scratch directory, folders or single files
 * are allowed, and URLs built by the same encoder the program uses are resolved against them. The
 * refusals fall into three kinds: 400 for a URL that yields no usable absolute path, 403 for a
 * path outside the scope, and 404 for one inside it that is not an existing file.
 */
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "shell/asset_scope.h"
#include "shell/uri_text.h"
#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

using testing::ScratchDir;

constexpr std::string_view kOrigin = "asset://localhost";

std::string url(const std::filesystem::path& path) {
  return asset_url_for(kOrigin, path);
}

// Creates the missing parent folders first, since ofstream would not. The temporary stream closes
// at the end of its statement, so the file is complete when this returns.
void touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "data";
}

// A library with a recursively allowed recordings folder, a folder allowed on its own, and
// secrets next to them.
class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    touch(root_ / "library/recordings/clip.mp4");
    touch(root_ / "library/recordings/2024/old.mov");
    touch(root_ / "library/thumbs/a.png");
    touch(root_ / "library/thumbs/deep/b.png");
    touch(root_ / "secret/passwords.txt");
    // Two ways out of the recursive folder, a linked file and a linked folder, and then one link
    // that leads to a file the scope also allows.
    std::filesystem::create_symlink(root_ / "secret/passwords.txt", root_ / "library/recordings/escape.mp4");
    std::filesystem::create_symlink(root_ / "secret", root_ / "library/recordings/escape-dir");
    std::filesystem::create_symlink(root_ / "library/thumbs/a.png", root_ / "library/recordings/inner.png");
    ASSERT_TRUE(scope_.allow(root_ / "library/recordings", true));
    // Not recursive: thumbs/a.png is served, while thumbs/deep/b.png is refused with 403.
    ASSERT_TRUE(scope_.allow(root_ / "library/thumbs", false));
  }

  ScratchDir dir_;
  // Initialised from dir_, so it has to stay declared after it.
  std::filesystem::path root_ = dir_.path();
  AssetScope scope_;
};

TEST_F(AssetScopeTest, ServesOnlyCanonicalFilesInsideTheScope) {
  const std::string recordings = (root_ / "library/recordings").string();
  const char* home = std::getenv("HOME");
  struct Case {
    std::string name;
    std::string uri;
    int status;  // 200 served
  };
  // A missing file outside the scope gets 403 like an existing one, so the answer does not tell
  // whether it is there. The relative case decodes to library/clip.mp4, which has no leading slash
  // and is a 400. The encoded dot-dot case is put together by hand to mix %2e and %2E.
  const std::vector<Case> cases = {
      {"inside", url(root_ / "library/recordings/clip.mp4"), 200},
      {"inside, nested", url(root_ / "library/recordings/2024/old.mov"), 200},
      {"query and fragment ignored", url(root_ / "library/recordings/clip.mp4") + "?v=2024#t=3", 200},
      {"non-recursive folder, direct file", url(root_ / "library/thumbs/a.png"), 200},
      {"non-recursive folder, nested file", url(root_ / "library/thumbs/deep/b.png"), 403},
      {"link to a file inside the scope", url(root_ / "library/recordings/inner.png"), 200},
      {"outside", url(root_ / "secret/passwords.txt"), 403},
      {"outside and missing", url(root_ / "secret/none.txt"), 403},
      {"dot-dot", url(root_ / "library/recordings/../../secret/passwords.txt"), 403},
      {"encoded dot-dot",
       std::string(kOrigin) + "/" + percent_encode_component(recordings) +
           "%2F%2e%2e%2F%2E%2E%2Fsecret%2Fpasswords.txt",
       403},
      {"symlink escape", url(root_ / "library/recordings/escape.mp4"), 403},
      {"symlinked folder escape", url(root_ / "library/recordings/escape-dir/passwords.txt"), 403},
      {"root", url("/"), 403},
      {"home", url(home ? home : "/root"), 403},
      {"system file", url("/etc/passwd"), 403},
      {"folder inside the scope", url(root_ / "library/recordings/2024"), 404},
      {"missing inside the scope", url(root_ / "library/recordings/none.mp4"), 404},
      {"relative path", std::string(kOrigin) + "/library%2Fclip.mp4", 400},
      {"no path", std::string(kOrigin) + "/", 400},
      {"malformed escape", std::string(kOrigin) + "/%2Ftmp%2", 400},
      {"NUL byte", url(root_ / "library/recordings/clip.mp4") + "%00.png", 400},
      {"other origin", "kovane://localhost/" + percent_encode_component(recordings + "/clip.mp4"), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.uri);
    auto resolved = scope_.resolve(c.uri, kOrigin);
    if (c.status == 200) {
      ASSERT_TRUE(resolved) << resolved.error().reason;
      EXPECT_TRUE(resolved->is_absolute());
      // canonical() leaves only an already canonical path unchanged, so for inner.png the answer
      // cannot be the name of the link; it has to be the file under thumbs.
      EXPECT_EQ(*resolved, std::filesystem::canonical(*resolved));
    } else {
      ASSERT_FALSE(resolved) << resolved->string();
      EXPECT_EQ(resolved.error().status, c.status) << resolved.error().reason;
    }
  }
}

TEST_F(AssetScopeTest, StartsEmptyAndWidensWithFoldersCreatedLater) {
  // A scope with nothing allowed refuses even a file that exists.
  AssetScope empty;
  EXPECT_FALSE(empty.resolve(url(root_ / "library/recordings/clip.mp4"), kOrigin));

  const auto later = root_ / "media";
  ASSERT_TRUE(scope_.allow(later, true));
  // The folder was allowed before it existed. 404 instead of 403 shows that its path already
  // counts as inside the scope, and the same URL is served once the file is written, with no
  // second allow.
  EXPECT_EQ(scope_.resolve(url(later / "import.mp4"), kOrigin).error().status, 404);
  touch(later / "import.mp4");
  EXPECT_TRUE(scope_.resolve(url(later / "import.mp4"), kOrigin));

  // Only absolute paths can be allowed; a relative one is reported as a failure.
  EXPECT_FALSE(scope_.allow("relative/folder", true));
}

// The folder is allowed under its linked name only. Both names lead to library/recordings, so the
// clip is served under either.
TEST_F(AssetScopeTest, ALinkedLibraryFolderIsAllowedByItsTarget) {
  std::filesystem::create_symlink(root_ / "library", root_ / "linked");
  AssetScope scope;
  ASSERT_TRUE(scope.allow(root_ / "linked/recordings", true));
  EXPECT_TRUE(scope.resolve(url(root_ / "library/recordings/clip.mp4"), kOrigin));
  EXPECT_TRUE(scope.resolve(url(root_ / "linked/recordings/clip.mp4"), kOrigin));
}

// A library whose files live outside its folders allows each file on its own, thousands of them:
// each is served, its neighbours are not, and names through links are judged by where they lead.
TEST_F(AssetScopeTest, FilesAllowedOneByOneAmongThousands) {
  const auto outside = root_ / "outside";
  touch(outside / "kept.mp4");
  touch(outside / "neighbour.mp4");
  touch(outside / "moved.mp4");
  std::filesystem::create_symlink(outside, root_ / "via-link");
  AssetScope scope;
  for (int i = 0; i < 5000; ++i) {
    // None of these files is ever created, yet allowing them succeeds. That is why missing-7.mp4
    // gives 404 below, while neighbour.mp4, which exists but was never allowed, gives 403.
    ASSERT_TRUE(scope.allow(outside / ("missing-" + std::to_string(i) + ".mp4"), false));
  }
  ASSERT_TRUE(scope.allow(outside / "kept.mp4", false));
  // Allowed under a name through a link: found by where the link leads.
  ASSERT_TRUE(scope.allow(root_ / "via-link" / "moved.mp4", false));
  // Allowed twice, the second time with its folder recursively: the folder wins.
  ASSERT_TRUE(scope.allow(root_ / "library/thumbs", true));

  struct Case {
    std::filesystem::path path;
    int status;
  };
  // Files allowed by their real name are also asked for through the link, and the other way round.
  // The thumbs entry is nested one level down, so it is served only because that folder was
  // allowed recursively.
  const std::vector<Case> cases = {
      {outside / "kept.mp4", 200},           {root_ / "via-link" / "kept.mp4", 200},
      {outside / "moved.mp4", 200},          {root_ / "via-link" / "moved.mp4", 200},
      {outside / "neighbour.mp4", 403},      {root_ / "via-link" / "neighbour.mp4", 403},
      {outside / "missing-7.mp4", 404},      {root_ / "library/thumbs/deep/b.png", 200},
      {root_ / "secret/passwords.txt", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto resolved = scope.resolve(url(c.path), kOrigin);
    if (c.status == 200) {
      EXPECT_TRUE(resolved) << resolved.error().reason;
    } else {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().status, c.status) << resolved.error().reason;
    }
  }
}

TEST(AssetUrl, EncodesThePathAsOneComponent) {
  // The slashes of the path are encoded as well, as %2F, which leaves a single component after the
  // origin; the space becomes %20 and the # becomes %23, so it cannot start a fragment.
  EXPECT_EQ(asset_url_for(kOrigin, "/home/u/My Videos/clip#1.mp4"),
            "asset://localhost/%2Fhome%2Fu%2FMy%20Videos%2Fclip%231.mp4");
  // The way back: decoding gives the same path, including its non-ASCII letters, space and
  // parentheses.
  auto path = asset_request_path(asset_url_for(kOrigin, "/home/u/été (1).mp4"), kOrigin);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "/home/u/été (1).mp4");
}

}  // namespace
}  // namespace kovane::shell
