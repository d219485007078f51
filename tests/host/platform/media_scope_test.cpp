/*
 * Checks which paths media_grant_for accepts, how far each grant reaches and which reason a
 * refusal gives, against a real folder tree built on disk. The fixture makes the tree and the
 * matching roots afresh for each test, since links can only be judged by following them on a file
 * system. Two tables cover single paths, accepted and refused, and a further test covers a literal
 * percent sign. The last test runs media_grants_for on a mixed list and uses media_grant_for as
 * the measure for each result.
 */
#include "platform/media_scope.h"

#include <fstream>

#include <gtest/gtest.h>

namespace kovane::platform {
namespace {

namespace fs = std::filesystem;

// A home folder with media folders, hidden folders, the application's own folders and links that
// lead out of where they seem to be.
class MediaScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's tree. Clearing
    // the folder first removes what an interrupted run with the same id may have left.
    base = fs::temp_directory_path() / ("kovane-media-scope-" + std::to_string(::getpid()));
    fs::remove_all(base);
    home = base / "home";
    fs::create_directories(home / "Videos/Recordings");
    std::ofstream(home / "Videos/Recordings/clip.mp4") << "x";
    fs::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh/id_ed25519") << "secret";
    // Both library folders lie below dot folders, yet their media and thumbnails subfolders are
    // expected to be granted. The hidden-folder rule therefore cannot simply refuse every path
    // with a dot folder in it.
    data = home / ".local/share/com.kovane.capture";
    cache = home / ".cache/com.kovane.capture";
    fs::create_directories(data / "media");
    fs::create_directories(cache / "thumbnails");
    fs::create_directory_symlink(home / ".ssh", home / "Videos/escape");
    fs::create_directory_symlink("/", home / "Videos/to_root");
    fs::create_directory_symlink(home, home / "Videos/to_home");
    fs::create_directory_symlink(home / ".ssh", data / "media/leak");
    roots = MediaScopeRoots{.home = home, .library = {data, cache}};
  }
  // remove_all deletes symlinks without following them, so the links to "/" and to home do not
  // carry the deletion outside base.
  void TearDown() override { fs::remove_all(base); }

  fs::path base, home, data, cache;
  MediaScopeRoots roots;
};

TEST_F(MediaScope, GrantsMediaFoldersAndExactFiles) {
  struct Case {
    std::string name;
    std::string path;
    fs::path granted;
    bool recursive;
  };
  // A folder is expected to give a recursive grant and a file a grant for itself alone. The folder
  // that does not exist yet must count as a folder.
  const Case cases[] = {
      {"a media folder", (home / "Videos/Recordings").string(), home / "Videos/Recordings", true},
      {"a folder given with a trailing slash", (home / "Videos/Recordings/").string(), home / "Videos/Recordings",
       true},
      {"one file, not its folder", (home / "Videos/Recordings/clip.mp4").string(), home / "Videos/Recordings/clip.mp4",
       false},
      {"a folder that does not exist yet", (home / "Videos/Later").string(), home / "Videos/Later", true},
      {"the imported media folder", (data / "media").string(), data / "media", true},
      {"the thumbnails folder", (cache / "thumbnails").string(), cache / "thumbnails", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto grant = media_grant_for(c.path, roots);
    // Stops the test at the first refusal, because the lines below dereference grant.
    ASSERT_TRUE(grant) << grant.error();
    // The expected path is resolved too, as the temporary directory may itself be reached through
    // a link. weakly_canonical also accepts a path whose last part does not exist, as
    // "Videos/Later" needs.
    EXPECT_EQ(grant->path, fs::weakly_canonical(c.granted));
    EXPECT_EQ(grant->recursive, c.recursive);
  }
}

TEST_F(MediaScope, RefusesWhatWouldWidenTheScope) {
  struct Case {
    std::string name;
    std::string path;
    std::string reason;
  };
  // Several paths break more than one rule, so the table also fixes which reason is reported.
  // "Videos/Recordings/../../.ssh" leads to a hidden folder but must be refused for its "..", and
  // the data folder lies under ".local" but must be named as the application's own data. Links are
  // refused for what they point to. The explicit length 8 keeps the "b" after the NUL byte, where
  // a plain literal would end at "/tmp/a".
  const Case cases[] = {
      {"the root folder", "/", "is the root folder"},
      {"the home folder", home.string(), "is the home folder or a folder above it"},
      {"a folder above home", base.string(), "is the home folder or a folder above it"},
      {"a hidden folder", (home / ".ssh").string(), "hidden file or folder"},
      {"a file in a hidden folder", (home / ".ssh/id_ed25519").string(), "hidden file or folder"},
      {"the data folder itself", data.string(), "holds the application's own data"},
      {"a folder holding the data folder", (home / ".local").string(), "holds the application's own data"},
      {"a link into a hidden folder", (home / "Videos/escape").string(), "hidden file or folder"},
      {"a link to the root", (home / "Videos/to_root").string(), "is the root folder"},
      {"a link to home", (home / "Videos/to_home").string(), "is the home folder or a folder above it"},
      {"a link out of the media folder", (data / "media/leak").string(), "hidden file or folder"},
      {"dot-dot", (home / "Videos/Recordings/../../.ssh").string(), "climbs out of its folder with .."},
      {"dot-dot out of the library", (data / "media/../../../..").string(), "climbs out of its folder with .."},
      {"encoded dots", (home / "Videos/%2e%2e/.ssh").string(), "percent-encoded escape"},
      {"encoded slash", (home / "Videos%2F..%2F.ssh").string(), "percent-encoded escape"},
      {"doubly encoded dot", (home / "Videos/%252e%252e").string(), "percent-encoded escape"},
      {"a relative path", "Videos/Recordings", "is not an absolute path"},
      {"an empty path", "", "an empty path"},
      {"a NUL byte", std::string("/tmp/a\0b", 8), "NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto grant = media_grant_for(c.path, roots);
    ASSERT_FALSE(grant) << grant->path;
    // Only a part of the message is matched, so the wording around the reason may change freely.
    EXPECT_NE(grant.error().find(c.reason), std::string::npos) << grant.error();
  }
}

TEST_F(MediaScope, KeepsAPercentSignThatEscapesNothing) {
  // The percent sign is followed by a space, which is no hex digit, so "% d" is not an escape and
  // the name must be taken literally.
  fs::create_directories(home / "Videos/100% done");
  auto grant = media_grant_for((home / "Videos/100% done").string(), roots);
  ASSERT_TRUE(grant) << grant.error();
  EXPECT_TRUE(grant->recursive);
}

TEST_F(MediaScope, ManyPathsAtOnceAreJudgedAsEachOnItsOwn) {
  std::ofstream(home / "Videos/Recordings/other.mp4") << "x";
  // These links sit among ordinary siblings but lead to a hidden file, to a neighbour and to
  // nothing. A result worked out once for the parent folder and reused for its entries would get
  // some of them wrong.
  fs::create_symlink(home / ".ssh/id_ed25519", home / "Videos/Recordings/key.mp4");
  fs::create_symlink(home / "Videos/Recordings/clip.mp4", home / "Videos/Recordings/alias.mp4");
  fs::create_symlink(home / "nowhere.mp4", home / "Videos/Recordings/dangling.mp4");
  fs::create_directories(home / "Videos/Recordings/sub");
  const fs::path rec = home / "Videos/Recordings";
  // Mixes siblings with a shared parent, other spellings of that parent ("//", "/./", a trailing
  // slash), links in the middle of a path, missing parents and plain refusals.
  const std::vector<std::string> paths{
      (rec / "clip.mp4").string(),
      (rec / "other.mp4").string(),
      (rec / "missing.mp4").string(),
      (rec / "key.mp4").string(),
      (rec / "alias.mp4").string(),
      (rec / "dangling.mp4").string(),
      (rec / "sub").string(),
      (rec / "clip.mp4/inside").string(),
      rec.string() + "//clip.mp4",
      rec.string() + "/./clip.mp4",
      rec.string() + "/",
      (home / "Videos/escape/id_ed25519").string(),
      (home / "Videos/to_home/.ssh/id_ed25519").string(),
      (home / "Videos/to_root/etc").string(),
      (home / "Videos/Later/take.mp4").string(),
      (home / "Gone/Deeper/take.mp4").string(),
      (data / "media/leak/id_ed25519").string(),
      (data / "media/import.mov").string(),
      (cache / "thumbnails/a.jpg").string(),
      (home / ".ssh/id_ed25519").string(),
      "/",
      home.string(),
      (rec / "../clip.mp4").string(),
      "relative/clip.mp4",
      "",
  };
  const auto together = media_grants_for(paths, roots);
  // Results are matched to paths by index, so the sizes must agree before the loop reads
  // together[i].
  ASSERT_EQ(together.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const auto alone = media_grant_for(paths[i], roots);
    // Must stop on a mismatch: the branches below read the value or the error of both results,
    // which is valid only when both are in the same state.
    ASSERT_EQ(together[i].has_value(), alone.has_value());
    if (alone) {
      EXPECT_EQ(together[i]->path, alone->path);
      EXPECT_EQ(together[i]->recursive, alone->recursive);
    } else {
      EXPECT_EQ(together[i].error(), alone.error());
    }
  }
}

}  // namespace
}  // namespace kovane::platform
