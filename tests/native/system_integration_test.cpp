// The system's version, capabilities and launch at login, on this machine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "invoke_support.h"
#include "platform/xdg/AutostartEntry.h"
#include "system/SystemIntegration.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;

// VERSION_ID wins when it is there, bare or in either kind of quotes. Without it the numbers at
// the start of the kernel release are used, so 6.8.2-arch1-1 gives 6.8.2, and with neither the
// answer is 0.0.0. Parts are read as numbers and missing ones become 0: 22.04 turns into 22.4.0,
// with the leading zero gone and a third part added.
TEST(SystemIntegrationTest, VersionIsThreeNumbers) {
  struct Case {
    const char* osRelease;
    const char* kernel;
    const char* version;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "6.1.0-18-amd64", "12.0.0"},
      {"VERSION_ID=22.04\n", "5.15.0", "22.4.0"},
      {"VERSION_ID='3.19.1'\n", "", "3.19.1"},
      {"NAME=Arch\n", "6.8.2-arch1-1", "6.8.2"},
      {"", "", "0.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.osRelease);
    EXPECT_EQ(osVersionFrom(c.osRelease, c.kernel), c.version);
  }
}

TEST(SystemIntegrationTest, GetSystemInfoAnswersEveryKeyFromThisMachine) {
  const std::string text = testing::invoke("get_system_info", nlohmann::json::object());
  const auto reply = nlohmann::json::parse(text);
  ASSERT_TRUE(reply["ok"].get<bool>());
  const auto info = reply["result"];
  // Exactly these keys, in this order, read from the reply's text (a parsed object sorts its keys).
  const std::vector<std::string> keys = {"os_version",
                                         "arch",
                                         "supports_screen_capture_kit",
                                         "supports_system_audio",
                                         "supports_microphone_capture",
                                         "supports_screenshot_manager",
                                         "supports_hevc",
                                         "supports_prores"};
  const auto ordered = nlohmann::ordered_json::parse(text)["result"];
  std::vector<std::string> written;
  for (auto it = ordered.begin(); it != ordered.end(); ++it) written.push_back(it.key());
  EXPECT_EQ(written, keys);
  EXPECT_TRUE(std::regex_match(info["os_version"].get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)")));
  EXPECT_EQ(info["arch"], "x86_64");
  // These two flags have to agree whether or not a display is there, so this check needs no test
  // environment. That they are true is only asked for below, where the script has set one up.
  EXPECT_EQ(info["supports_screen_capture_kit"], info["supports_screenshot_manager"]);
  // Under the test script a private X server and a null sink are running.
  if (std::getenv("KOVANE_TEST_ENV") != nullptr) {
    EXPECT_TRUE(info["supports_screen_capture_kit"].get<bool>());
  }
  if (std::getenv("KOVANE_TEST_SINK") != nullptr) {
    EXPECT_TRUE(info["supports_system_audio"].get<bool>());
    EXPECT_TRUE(info["supports_microphone_capture"].get<bool>());
  }
  // The encoder flags are found once and never change.
  const auto again = nlohmann::json::parse(testing::invoke("get_system_info", nullptr))["result"];
  // The second request passes null where the first passed an empty object, so both ways of giving
  // no parameters must be answered.
  EXPECT_EQ(again["supports_hevc"], info["supports_hevc"]);
  EXPECT_EQ(again["supports_prores"], info["supports_prores"]);
}

// Points XDG_CONFIG_HOME at a scratch folder before each test, so the autostart entry is written
// there and not in the real configuration of whoever runs the tests. The tests reach the entry
// through config_ and the methods through call().
class LaunchAtLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    config_ = fs::temp_directory_path() / ("kovane-config-" + std::to_string(::getpid()));
    fs::create_directories(config_);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  // Tests in one process share the same path, so the folder has to go for the next test to start
  // with no entry.
  void TearDown() override { fs::remove_all(config_); }

  // Taking the parameters as a json value lets callers write {{"enabled", true}} for an object and
  // nullptr for null.
  std::string call(const char* method, nlohmann::json params) { return testing::invoke(method, params); }
  fs::path config_;
};

TEST_F(LaunchAtLoginTest, RegisteringWritesTheAutostartEntry) {
  // Replies are compared as whole texts, so the order of the keys and the absence of spaces count
  // too.
  const std::string off = R"({"ok":true,"result":{"enabled":false,"requires_approval":false}})";
  const std::string on = R"({"ok":true,"result":{"enabled":true,"requires_approval":false}})";
  EXPECT_EQ(call("get_launch_at_login", nullptr), off);
  EXPECT_EQ(call("set_launch_at_login", {{"enabled", true}}), on);
  const auto entry = config_ / "autostart" / "com.kovane.capture.desktop";
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_EQ(call("get_launch_at_login", nullptr), on);
  EXPECT_EQ(call("set_launch_at_login", {{"enabled", true}}), on);  // already on: nothing changes
  EXPECT_EQ(call("set_launch_at_login", {{"enabled", false}}), off);
  EXPECT_FALSE(fs::exists(entry));
  // Switching off with no entry left is a success, not an error about a missing file.
  EXPECT_EQ(call("set_launch_at_login", {{"enabled", false}}), off);
}

TEST_F(LaunchAtLoginTest, AnEntrySwitchedOffByTheDesktopIsOffAndIsReplacedWhenEnabled) {
  const auto entry = config_ / "autostart" / "com.kovane.capture.desktop";
  fs::create_directories(entry.parent_path());
  // The file exists, so its presence alone must not count as enabled: Hidden=true is what makes it
  // off. The temporary stream is closed at the end of this statement, before the entry is read.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n";
  EXPECT_EQ(xdg::readAutostartState(entry), xdg::AutostartState::disabled);
  EXPECT_EQ(call("get_launch_at_login", nullptr),
            R"({"ok":true,"result":{"enabled":false,"requires_approval":false}})");
  EXPECT_EQ(call("set_launch_at_login", {{"enabled", true}}),
            R"({"ok":true,"result":{"enabled":true,"requires_approval":false}})");
  // Reads the file itself, so a reply that says enabled without the old entry being replaced would
  // be caught.
  EXPECT_EQ(xdg::readAutostartState(entry), xdg::AutostartState::enabled);
}

TEST_F(LaunchAtLoginTest, ChangesMadeAtTheSameTimeEachLeaveAWholeEntry) {
  const auto entry = config_ / "autostart" / "com.kovane.capture.desktop";
  const std::string on = R"({"ok":true,"result":{"enabled":true,"requires_approval":false}})";
  for (int round = 0; round < 20; ++round) {
    // Each round starts without an entry, so the six threads compete to create it and not merely
    // to find it there.
    fs::remove(entry);
    // Sized before the threads start: each thread writes its own element, which needs no lock as
    // long as the vector doesn't grow.
    std::vector<std::string> replies(6);
    {
      // The threads are joined when this vector goes out of scope at the closing brace, so the
      // replies and the file are read only after the last write.
      std::vector<std::jthread> threads;
      for (auto& reply : replies)
        threads.emplace_back([&] { reply = call("set_launch_at_login", {{"enabled", true}}); });
    }
    for (const auto& reply : replies) ASSERT_EQ(reply, on) << "round " << round;
    std::ifstream in(entry);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Checking the first and the last line catches an entry that is cut short or that starts with
    // another write's remains.
    ASSERT_TRUE(text.starts_with("[Desktop Entry]\n") && text.ends_with("X-GNOME-Autostart-enabled=true\n")) << text;
    // The entry must be alone in its folder, so a writer may leave no temporary file behind.
    ASSERT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);
  }
}

// The entry gets the mode the user's umask gives any new file, a private umask included.
TEST_F(LaunchAtLoginTest, TheEntryHasTheModeTheUmaskGives) {
  const auto entry = config_ / "autostart" / "com.kovane.capture.desktop";
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process. It is put back right after the write, before an
    // assertion can leave the test.
    const mode_t previous = ::umask(mask);
    const auto written = xdg::writeAutostartEntry(entry, "/usr/bin/kovane-capture");
    ::umask(previous);
    ASSERT_TRUE(written) << written.error();
    // Mask 022 gives 0644 and 077 gives 0600. The second round finds the 0644 entry of the first,
    // so rewriting that file's content while keeping its mode would fail here.
    EXPECT_EQ(fs::status(entry).permissions(), fs::perms(0666 & ~mask));
    EXPECT_EQ(xdg::readAutostartState(entry), xdg::AutostartState::enabled);
  }
}

TEST_F(LaunchAtLoginTest, ARefusedChangeIsAnInvalidStateWithTheReason) {
  // A file where the autostart folder should be: the entry cannot be written.
  std::ofstream(config_ / "autostart") << "not a folder";
  const auto reply = nlohmann::json::parse(call("set_launch_at_login", {{"enabled", true}}));
  EXPECT_EQ(reply["error"]["code"], "InvalidState");
  const auto message = reply["error"]["message"].get<std::string>();
  // Only the fixed start and end are compared, since the reason between them comes from the failed
  // write.
  EXPECT_TRUE(message.starts_with("The system didn't accept the login item change: ")) << message;
  EXPECT_TRUE(message.ends_with(". You can manage it in your desktop's startup applications.")) << message;
}

// The second and third lists each mix /tmp, which passes, with one bad path, first in one and last
// in the other. A check of just the first or just the last path would miss one of them.
TEST(ShareFilesTest, PathsAreCheckedBeforeAnythingIsShown) {
  EXPECT_EQ(testing::errorMessage(testing::invoke("share_files", {{"paths", nlohmann::json::array()}})),
            "Nothing to share");
  EXPECT_EQ(testing::errorMessage(testing::invoke("share_files", {{"paths", {"relative.mp4", "/tmp"}}})),
            "path must be an absolute POSIX path");
  EXPECT_EQ(testing::errorMessage(testing::invoke("share_files", {{"paths", {"/tmp", "/no/such/file.mp4"}}})),
            "File does not exist");
}

}  // namespace
}  // namespace kovane::native
