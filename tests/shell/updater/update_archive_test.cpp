// The update package: one regular file, the program, unpacked whole under a new hidden name; every
// other shape is refused and leaves nothing behind.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "kovane_working_files.h"
#include "shell/support/scratch_dir.h"
#include "shell/support/update_packages.h"
#include "shell/updater/update_archive.h"

namespace kovane::shell::updater {
namespace {

using testing::make_package;
using testing::PackageMember;
using Kind = PackageMember::Kind;

// Builds small packages in memory, writes them to a scratch folder and unpacks them into a "bin"
// folder beside them. One test checks the name, bytes and mode of what comes out; the other checks
// the wording of each refusal and uses entries to see that "bin" is still empty. Hidden files
// count as entries, which matters because the unpacked file's own name starts with a dot.
std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(UpdateArchive, UnpacksTheOneProgramWholeAndExecutable) {
  testing::ScratchDir dir;
  const std::string program = "#!/bin/sh\necho hello\n";
  std::ofstream(dir / "package.tar.gz", std::ios::binary) << make_package({{"kovane-capture", program}});
  std::filesystem::create_directory(dir / "bin");
  auto unpacked = unpack_single_file(dir / "package.tar.gz", "kovane-capture", dir / "bin" / "kovane-capture", 1 << 20);
  ASSERT_TRUE(unpacked) << unpacked.error();
  // The path passed in is not the one returned: the new file lies in the same folder under another
  // name, which lets a later rename put it in place in one step.
  EXPECT_EQ(unpacked->parent_path(), dir / "bin");
  // The name carries the process id of its maker, and maker_of must be able to read it back.
  EXPECT_EQ(working_files::maker_of(unpacked->filename().string()), ::getpid());
  EXPECT_TRUE(unpacked->filename().string().starts_with(".kovane-capture.kovane-"));
  EXPECT_EQ(testing::read_bytes(*unpacked), program);
  struct stat st {};
  ASSERT_EQ(::stat(unpacked->c_str(), &st), 0);
  // The mask drops the file type and keeps the set-id and sticky bits, so 0755 also says that none
  // of those is set.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(UpdateArchive, RefusesEveryOtherShape) {
  testing::ScratchDir dir;
  const std::string program = "program bytes";
  struct Case {
    const char* name;
    std::string package;
    const char* failure;
  };
  // Both links carry the right name, so it is their kind that refuses them. In the first case the
  // extra member follows a good program, so the empty folder shows that nothing unpacked before
  // the refusal stays.
  const Case cases[] = {
      {"another member after it", make_package({{"kovane-capture", program}, {"README", "x"}}),
       "the package holds \"README\" besides the program"},
      {"another member before it", make_package({{"lib.so", "x"}, {"kovane-capture", program}}),
       "the package holds \"lib.so\" instead of the program alone"},
      {"a folder", make_package({{"kovane-capture", "", Kind::Directory}}),
       "the package holds \"kovane-capture/\" instead of the program alone"},
      {"a symbolic link", make_package({{"kovane-capture", "/bin/sh", Kind::Symlink}}),
       "the package's \"kovane-capture\" is not a regular file"},
      {"a hard link", make_package({{"kovane-capture", "/etc/passwd", Kind::Hardlink}}),
       "the package's \"kovane-capture\" is not a regular file"},
      {"an absolute name", make_package({{"/kovane-capture", program}}),
       "the package holds \"/kovane-capture\" instead of the program alone"},
      {"a name that climbs", make_package({{"../kovane-capture", program}}),
       "the package holds \"../kovane-capture\" instead of the program alone"},
      {"over the cap", make_package({{"kovane-capture", std::string(2000, 'x')}}),
       "the program in the package is larger than 1024 bytes"},
      {"empty", make_package({}), "the package is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so that what one leaves can't be counted against the next.
    std::filesystem::remove_all(dir / "bin");
    std::filesystem::create_directory(dir / "bin");
    std::ofstream(dir / "package.tar.gz", std::ios::binary | std::ios::trunc) << c.package;
    auto unpacked = unpack_single_file(dir / "package.tar.gz", "kovane-capture", dir / "bin" / "kovane-capture", 1024);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), c.failure);
    EXPECT_EQ(entries(dir / "bin"), 0u);
  }
  // Not an archive at all; here only the refusal and the empty folder are checked, not the
  // wording.
  std::ofstream(dir / "package.tar.gz", std::ios::binary | std::ios::trunc) << "plain text, not an archive";
  auto unpacked = unpack_single_file(dir / "package.tar.gz", "kovane-capture", dir / "bin" / "kovane-capture", 1024);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(entries(dir / "bin"), 0u);
}

}  // namespace
}  // namespace kovane::shell::updater
