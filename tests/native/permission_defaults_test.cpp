// The user-defaults suite the permission flags live in: a JSON file rewritten whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/xdg/UserDefaults.h"
#include "support/deep_json.h"

namespace kovane::native::xdg {
namespace {

namespace fs = std::filesystem;

// Drives UserDefaults through real files in a temporary folder: a test puts raw text on disk or
// leaves the file out, then reads or changes keys and checks both the answers and what the folder
// holds. The fixture only works out the path and creates nothing, so a missing file or folder can
// be tested too. Many checks open a new UserDefaults on the same path after a change, so the
// answer has to come from the file and not from the object that wrote it.
class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kovane-defaults-" + std::to_string(::getpid()));
    // A run that was killed never reached TearDown, and a later process can get the same id, so
    // leftovers are cleared first.
    fs::remove_all(folder_);
    file_ = folder_ / "suite" / "com.kovane.capture.native.json";
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write(const std::string& text) {
    // An ofstream does not create folders; without this the open would fail silently and the test
    // would read a missing file.
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
  }
  std::string read(const fs::path& path) const {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> folderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) names.push_back(entry.path().filename());
    // Directory iteration has no set order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(UserDefaultsTest, ReadsOnlyTrueBooleansAsTrue) {
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // none: no file
    bool expected;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false},
      {"key absent", R"({"other": true})", false},
      {"true", R"({"flag": true})", true},
      {"false", R"({"flag": false})", false},
      {"a string", R"({"flag": "true"})", false},
      {"a number", R"({"flag": 1})", false},
      {"not an object", R"([true])", false},
      {"not JSON", "{flag", false},
      {"nested past the limit", R"({"flag": true, "x": )" + kovane::testing::nested_json(100000) + "}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    if (c.contents) write(*c.contents);
    // Absent, wrongly typed and unparsable all come back as plain false. The deeply nested case
    // has a true flag at its very start and still reads false, so the document is refused as a
    // whole.
    EXPECT_EQ(UserDefaults(file_).boolValue("flag"), c.expected);
  }
}

TEST_F(UserDefaultsTest, NumbersAndTextsAreReadOnlyAsTheirOwnTypes) {
  write(R"({"whole": 3, "fraction": 0.25, "text": "top", "flag": true})");
  const UserDefaults defaults(file_);
  EXPECT_EQ(defaults.integerValue("whole"), 3);
  // 0.25 is not rounded to 0: the conversion goes one way only, and the whole number 3 does read
  // as 3.0 below.
  EXPECT_EQ(defaults.integerValue("fraction"), std::nullopt);
  EXPECT_EQ(defaults.doubleValue("whole"), 3.0);
  EXPECT_EQ(defaults.doubleValue("fraction"), 0.25);
  EXPECT_EQ(defaults.doubleValue("text"), std::nullopt);
  EXPECT_EQ(defaults.stringValue("text"), "top");
  EXPECT_EQ(defaults.stringValue("flag"), std::nullopt);
  EXPECT_EQ(defaults.stringValue("absent"), std::nullopt);

  UserDefaults changed(file_);
  ASSERT_TRUE(changed.setDouble("fraction", 1.0));
  // 4294967295 is 2^32 - 1, too large for a signed 32-bit integer, so the value must be kept wider
  // than that.
  ASSERT_TRUE(changed.setInteger("display", 4294967295));
  ASSERT_TRUE(changed.setString("text", "left"));
  EXPECT_EQ(changed.doubleValue("fraction"), 1.0);
  EXPECT_EQ(changed.integerValue("display"), 4294967295);
  // Removing a key the file does not have still counts as success.
  ASSERT_TRUE(changed.remove({"fraction", "display", "absent"}));
  EXPECT_EQ(changed.doubleValue("fraction"), std::nullopt);
  EXPECT_EQ(changed.integerValue("display"), std::nullopt);
  EXPECT_EQ(changed.stringValue("text"), "left");
  EXPECT_TRUE(changed.boolValue("flag"));
}

TEST_F(UserDefaultsTest, WritingKeepsTheOtherKeysAndLeavesNoTemporaryFile) {
  write(R"({"dock": {"x": 12, "y": 40}, "flag": false})");
  ASSERT_TRUE(UserDefaults(file_).setBool("flag", true));
  // A second object must build on what the first one saved; starting from nothing would lose
  // "dock" and the new "flag".
  ASSERT_TRUE(UserDefaults(file_).setBool("second", true));
  const auto saved = nlohmann::json::parse(read(file_));
  EXPECT_EQ(saved, nlohmann::json::parse(R"({"dock": {"x": 12, "y": 40}, "flag": true, "second": true})"));
  EXPECT_TRUE(UserDefaults(file_).boolValue("flag"));
  EXPECT_EQ(folderContents(), std::vector<std::string>{file_.filename()});
}

// A rewrite gives the file the mode the user's umask gives any new file, a private umask included.
TEST_F(UserDefaultsTest, ARewrittenFileHasTheModeTheUmaskGives) {
  write(R"({"flag": false})");
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so it is put back before the ASSERT below, which
    // could leave the test early.
    const mode_t previous = ::umask(mask);
    const auto written = UserDefaults(file_).setBool("flag", true);
    ::umask(previous);
    ASSERT_TRUE(written) << written.error();
    // Mask 022 gives 0644 and 077 gives 0600. The second pass rewrites a file left at 0644, so
    // copying the old file's mode would fail here.
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0666 & ~mask));
    EXPECT_TRUE(UserDefaults(file_).boolValue("flag"));
  }
}

TEST_F(UserDefaultsTest, ADamagedFileIsKeptBesideTheNewOne) {
  write("{\"flag\": tru");
  ASSERT_TRUE(UserDefaults(file_).setBool("flag", true));
  EXPECT_TRUE(UserDefaults(file_).boolValue("flag"));
  auto kept = file_;
  // Appending with += adds no separator, so this names a sibling file and not an entry inside a
  // folder.
  kept += ".damaged";
  EXPECT_EQ(read(kept), "{\"flag\": tru");
}

TEST_F(UserDefaultsTest, AFolderThatCannotBeMadeIsAnErrorNotACrash) {
  fs::create_directories(folder_);
  // A regular file in the folder's place makes creating the folder fail for the superuser as well,
  // which removing permissions would not.
  std::ofstream(folder_ / "suite") << "a file where the folder should be";
  const auto written = UserDefaults(file_).setBool("flag", true);
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  EXPECT_FALSE(UserDefaults(file_).boolValue("flag"));
}

TEST_F(UserDefaultsTest, SuitesLiveInTheProgramsConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards the pointer
  // serves only to tell unset from set.
  const std::string previous = saved == nullptr ? "" : saved;
  ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  EXPECT_EQ(UserDefaults::suite("com.kovane.capture.native").file(),
            folder_ / "com.kovane.capture" / "com.kovane.capture.native.json");
  if (saved == nullptr) {
    ::unsetenv("XDG_CONFIG_HOME");
  } else {
    ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  }
}

}  // namespace
}  // namespace kovane::native::xdg
