/*
 * Covers writing a file beside its target and putting it in place in one step. The tests open a
 * working file in a scratch folder, write to it, then publish, discard or drop it, or kill its
 * writer, and compare the names and contents in the folder with what should be left. The name
 * tests tie fresh_name to maker_of: the process number written into a name must be read back from
 * it, and near misses must be refused. The last tests go through writeWholeFile and copyWholeFile,
 * which take the same choice of keeping or replacing a file at the target.
 */
#include "platform/files/WorkingFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kovane_working_files.h"
#include "native/media_fixtures.h"

namespace kovane::native::files {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::Umask;

// The iterator passes over only "." and "..", so hidden working files left behind show up here.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// proves that the file exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span points into the text without copying it, so the text must outlive its use.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(WorkingFileNames, OnlyTheProgramsOwnNamesAreRecognised) {
  const std::string own = working_files::fresh_name("Clip.mp4");
  ASSERT_TRUE(own.starts_with(".Clip.mp4.kovane-"));
  EXPECT_EQ(working_files::maker_of(own), ::getpid());
  EXPECT_NE(working_files::fresh_name("Clip.mp4"), own);

  struct Case {
    const char* name;
    bool recognised;
  };
  // The refused names each miss one part of the pattern. The last one has the right shape, but
  // 99999999999 does not fit a 32-bit process number.
  const Case cases[] = {
      {".Clip.mp4.kovane-4242-0123456789ab.tmp", true},
      {"Clip.merging.mp4", false},
      {".Clip.mp4.XXXXXX", false},
      {".Clip.mp4.a1b2c3", false},
      {"Clip.mp4.kovane-4242-0123456789ab.tmp", false},   // not hidden
      {".Clip.mp4.kovane-4242-0123456789AB.tmp", false},  // not our alphabet
      {".Clip.mp4.kovane-4242-0123456789a.tmp", false},   // too short
      {".Clip.mp4.kovane-0042-0123456789ab.tmp", false},  // not a number as we write it
      {".Clip.mp4.kovane--0123456789ab.tmp", false},
      {".kovane-4242-0123456789ab.tmp", false},  // no target name
      {".Clip.mp4.kovane-4242-0123456789ab.tmp.mp4", false},
      {".Clip.mp4.kovane-99999999999-0123456789ab.tmp", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(working_files::maker_of(c.name).has_value(), c.recognised);
  }
}

TEST(WorkingFileNames, ALongNameIsCutAtAWholeCharacterAndStaysAFileName) {
  // Stops at 254 bytes, or 127 characters, since one more would pass the 255 bytes a file name may
  // have. The marker and the ending fit only if the target's name is cut.
  std::string longest;
  while (longest.size() + 2 <= 255) longest += "é";  // two bytes each
  const std::string name = working_files::fresh_name(longest);
  EXPECT_LT(name.size(), 256u);
  EXPECT_TRUE(working_files::maker_of(name));
  // The kept part ends on a whole "é".
  const std::size_t kept = name.find(".kovane-") - 1;
  // The position found counts the leading dot, which the subtraction takes off. An odd number of
  // kept bytes would mean half a character.
  EXPECT_EQ(kept % 2, 0u);

  ScratchDir dir;
  auto file = WorkingFile::beside(dir / longest);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_TRUE(file->write(bytesOf("x")));
  // Only the working name is cut: the published file carries all 254 bytes.
  ASSERT_TRUE(file->publish(AtTarget::keep));
  EXPECT_EQ(contents(dir / longest), "x");
}

TEST(WorkingFile, PublishesWholeWithTheUsersModeAndLeavesNothingBehind) {
  // A file made the ordinary way gets 0666 without the bits of 027, which is 0640. A private 0600
  // left over from a temporary file would fail the mode check below.
  Umask mask(027);
  struct Case {
    const char* name;
    AtTarget at;
    const char* before;  // nullptr: nothing at the target
    bool published;
    const char* after;
  };
  const Case cases[] = {
      {"new file, kept", AtTarget::keep, nullptr, true, "new"},
      {"new file, replaced", AtTarget::replace, nullptr, true, "new"},
      {"a file in the way is kept", AtTarget::keep, "theirs", false, "theirs"},
      {"a file in the way is replaced", AtTarget::replace, "old", true, "new"},
  };
  for (const bool unnamed : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed" : ""));
      ScratchDir dir;
      const fs::path target = dir / "Clip.mp4";
      if (c.before) std::ofstream(target) << c.before;
      auto file = unnamed ? WorkingFile::unnamedBeside(target) : WorkingFile::beside(target);
      ASSERT_TRUE(file) << file.error().message;
      // Only the named kind has a name in the folder to check.
      if (!unnamed) {
        EXPECT_EQ(file->path().parent_path(), dir.path());
        EXPECT_TRUE(working_files::maker_of(file->path().filename().string()));
      }
      ASSERT_TRUE(file->write(bytesOf("new")));
      auto published = file->publish(c.at);
      EXPECT_EQ(published.has_value(), c.published);
      if (!published) {
        EXPECT_EQ(published.error(), NativeError(ErrorCode::ioError, std::string(kOutputExists)));
      }
      EXPECT_EQ(contents(target), c.after);
      // The working file object is still alive here, so publish itself must have removed the
      // working name, also when it refused.
      EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Clip.mp4"});
      struct stat facts {};
      ASSERT_EQ(::stat(target.c_str(), &facts), 0);
      // After a refusal the target is the file this test made, so its mode would say nothing about
      // publish.
      if (c.published) {
        EXPECT_EQ(facts.st_mode & 0777, 0640u);
      }
    }
}

TEST(WorkingFile, AnUnnamedOneLeavesNothingWhenItsWriterIsKilled) {
  ScratchDir dir;
  const pid_t writer = ::fork();
  if (writer == 0) {
    auto file = WorkingFile::unnamedBeside(dir / "Shot.png");
    // Leaves without running the destructors the child shares with the test, such as the scratch
    // folder's. A normal exit also fails the WIFSIGNALED check, so a working file that could not
    // be opened does not pass as a killed writer.
    if (!file) ::_exit(1);
    (void)file->write(bytesOf("half a picture"));
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  // The folder is looked at only after the writer is dead. SIGKILL lets no destructor run, so the
  // empty folder owes nothing to cleanup in the child.
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(WorkingFile, DeletesOnlyItsOwnFile) {
  ScratchDir dir;
  // Look-alikes of what a working file could be called, planted by someone else.
  const std::vector<std::string> planted{"Clip.merging.mp4", ".Clip.mp4.kovane-1-0123456789ab.tmp", ".Clip.mp4.tmp"};
  for (const auto& name : planted) std::ofstream(dir / name) << "user's";
  {
    // Goes out of scope unpublished, which must delete the half-written file.
    auto dropped = WorkingFile::beside(dir / "Clip.mp4");
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->write(bytesOf("half")));
  }
  auto discarded = WorkingFile::beside(dir / "Clip.mp4");
  ASSERT_TRUE(discarded);
  discarded->discard();
  // A second discard must do no harm. The object lives to the end of the test, so the check below
  // sees the work of discard and not of the destructor.
  discarded->discard();
  std::set<std::string> expected(planted.begin(), planted.end());
  EXPECT_EQ(namesIn(dir.path()), expected);
  for (const auto& name : planted) EXPECT_EQ(contents(dir / name), "user's");
}

TEST(WorkingFile, AFolderThatCannotTakeAFileIsAnIoError) {
  ScratchDir dir;
  auto missing = WorkingFile::beside(dir / "no-such-folder" / "Clip.mp4");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::ioError);
  // A folder at the target refuses the rename; the folder and its contents stay.
  fs::create_directories(dir / "taken" / "inside");
  auto refused = writeWholeFile(dir / "taken", bytesOf("x"), AtTarget::replace);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
  // The failed rename must not leave its working file beside the folder.
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"taken"});
}

TEST(WorkingFile, CopyingAFileOntoItselfKeepsIt) {
  ScratchDir dir;
  std::ofstream(dir / "a.mov") << "movie";
  // Source and target are one file here, so emptying the target before reading the source would
  // lose the movie.
  ASSERT_TRUE(copyWholeFile(dir / "a.mov", dir / "a.mov", AtTarget::replace));
  EXPECT_EQ(contents(dir / "a.mov"), "movie");
  ASSERT_TRUE(copyWholeFile(dir / "a.mov", dir / "b.mov", AtTarget::keep));
  EXPECT_EQ(contents(dir / "b.mov"), "movie");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.mov", "b.mov"}));
}

}  // namespace
}  // namespace kovane::native::files
