// The permission checks against this session: the private X server and the null sink the test
// script starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "invoke_support.h"
#include "platform/glib/DesktopSettings.h"
#include "platform/v4l2/NodeAccess.h"
#include "platform/x11/AccessProbe.h"
#include "support/pace.h"
#include "system/PermissionManager.h"

namespace kovane::native {
namespace {

TEST(PermissionSessionTest, CheckPermissionsAnswersEveryKindFromThisSession) {
  const auto reply = nlohmann::json::parse(testing::invoke("check_permissions", nlohmann::json::object()));
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  const auto& result = reply["result"];
  for (const char* kind : {"screen_recording", "microphone", "camera", "input_monitoring"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(result.contains(kind));
    const auto status = result[kind].get<std::string>();
    EXPECT_TRUE(status == "granted" || status == "denied" || status == "not_determined" || status == "restricted");
  }
  if (std::getenv("KOVANE_TEST_ENV") != nullptr) {
    EXPECT_EQ(result["screen_recording"], "granted");
    // Xvfb offers XInput 2.
    EXPECT_EQ(result["input_monitoring"], "granted");
  }
  if (std::getenv("KOVANE_TEST_SINK") != nullptr) EXPECT_EQ(result["microphone"], "granted");
}

// A display that cannot be reached is no screen access and no key events, and asking reads the
// same answer again: there is no prompt on this desktop.
TEST(PermissionSessionTest, AnUnreachableDisplayGrantsNothing) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved == nullptr ? "" : saved;
  for (const char* display : {":919", "not a display", ""}) {
    SCOPED_TRACE(display);
    ::setenv("DISPLAY", display, 1);
    EXPECT_FALSE(x11::screenCaptureAllowed());
    EXPECT_FALSE(x11::rawKeyEventsOffered());
    auto platform = makeSessionPermissionPlatform();
    EXPECT_FALSE(platform->requestScreenCaptureAccess());
    EXPECT_FALSE(platform->requestListenEventAccess());
  }
  if (saved == nullptr) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", previous.c_str(), 1);
  }
}

TEST(PermissionSessionTest, TheDesktopHasNoUsageDescriptionGate) {
  auto platform = makeSessionPermissionPlatform();
  for (const char* key : {"NSMicrophoneUsageDescription", "NSCameraUsageDescription"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(platform->usageDescription(key).empty());
  }
}

// A camera node this user may not open reads as refused; no node at all is told apart from nodes
// that fail for other reasons.
TEST(PermissionSessionTest, VideoNodesAreToldApartByHowTheyFailToOpen) {
  namespace fs = std::filesystem;
  using A = v4l2::VideoNodeAccess;
  struct Case {
    const char* name;
    std::vector<const char*> files;     // regular files
    std::vector<const char*> dangling;  // links to nothing
    std::vector<const char*> locked;    // mode 000
    A expected;
  };
  const Case cases[] = {
      {"empty", {}, {}, {}, A::noNodes},
      {"other devices only", {"null", "audio0"}, {}, {}, A::noNodes},
      {"one opens", {"video2"}, {"video0"}, {}, A::openable},
      {"missing target", {"vide"}, {"video0", "video1"}, {}, A::other},
      {"all locked", {}, {}, {"video0", "video1"}, A::refused},
      {"locked and missing", {}, {"video1"}, {"video0"}, A::other},
  };
  const auto root = fs::temp_directory_path() / ("kovane-dev-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The superuser opens any file, so locking means nothing for it.
    if (!c.locked.empty() && ::geteuid() == 0) continue;
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* name : c.files) std::ofstream(root / name) << "";
    for (const char* name : c.dangling) fs::create_symlink(root / "gone", root / name);
    for (const char* name : c.locked) {
      std::ofstream(root / name) << "";
      fs::permissions(root / name, fs::perms::none);
    }
    EXPECT_EQ(v4l2::videoNodeAccess(root), c.expected);
  }
  fs::remove_all(root);
}

// The settings window is the desktop's settings application, found among the installed ones by
// its entry id and started; with none installed nothing opens.
TEST(PermissionSessionTest, OpensTheInstalledSettingsApplication) {
  namespace fs = std::filesystem;
  const auto data = fs::temp_directory_path() / ("kovane-apps-" + std::to_string(::getpid()));
  fs::create_directories(data / "applications");
  const auto started = data / "started";
  std::ofstream(data / "applications" / "gnome-control-center.desktop")
      << "[Desktop Entry]\nType=Application\nName=Settings\nExec=touch " << started.string() << "\n";
  std::ofstream(data / "applications" / "org.example.Other.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=false\n";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);

  EXPECT_TRUE(glib::openDesktopSettings());
  // The launch spawns the entry's command; wait for it to have run before looking.
  kovane::testing::wait_until([&] { return fs::exists(started); }, std::chrono::seconds(30),
                              std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(started));

  fs::remove_all(data);
}

}  // namespace
}  // namespace kovane::native
