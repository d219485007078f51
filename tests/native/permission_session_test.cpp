// The permission checks against this session: the private X server and the null sink the test
// script starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "PermissionManager.h"
#include "invoke_support.h"
#include "platform/x11/AccessProbe.h"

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

}  // namespace
}  // namespace kovane::native
