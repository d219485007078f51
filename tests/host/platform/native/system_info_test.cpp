// The system information call keeps Core.system current, and leaves it alone on failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "platform/native/system.h"
#include "scripted_invoker.h"

namespace kovane::native {
namespace {

using nlohmann::json;

// A complete answer with all eight keys, where only the version varies, so a test can tell from
// os_version which answer was stored last.
json info(const char* version) {
  return {{"os_version", version},
          {"arch", "x86_64"},
          {"supports_screen_capture_kit", true},
          {"supports_system_audio", false},
          {"supports_microphone_capture", true},
          {"supports_screenshot_manager", true},
          {"supports_hevc", true},
          {"supports_prores", false}};
}

TEST(SystemInfoCall, EachCallRefreshesTheSharedCopy) {
  auto invoker = std::make_shared<testing::ScriptedInvoker>(info("12.0.0"));
  auto core = std::make_shared<Core>();
  core->native = invoker;

  ASSERT_TRUE(runtime::block_on(get_system_info(core)));
  EXPECT_EQ(core->system->get().os_version, "12.0.0");
  EXPECT_FALSE(core->system->get().supports_system_audio);

  // The same core gets a different answer. A result kept from the first call would still read
  // 12.0.0 here.
  invoker->answer(info("12.5.0"));
  ASSERT_TRUE(runtime::block_on(get_system_info(core)));
  EXPECT_EQ(core->system->get().os_version, "12.5.0");

  // One missing key is enough to fail the whole call. The version is raised to 13.0.0 so that a
  // partial update would show: the shared copy must still hold 12.5.0 afterwards.
  json missing = info("13.0.0");
  missing.erase("supports_prores");
  invoker->answer(missing);
  auto failed = runtime::block_on(get_system_info(core));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "The native capture layer returned unexpected data.");
  EXPECT_EQ(core->system->get().os_version, "12.5.0");

  // The failed call counts too: the layer was asked three times, and the third failure came from
  // reading its answer.
  const auto calls = invoker->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].method, "get_system_info");
  EXPECT_EQ(calls[0].params, json::object());
}

// No script here, so the answer describes the machine running the test, and the arch check holds
// only where the layer reports x86_64.
TEST(SystemInfoCall, TheSynchronousFormAsksTheRealLayer) {
  NativeLayer layer;
  auto answered = get_system_info(layer);
  ASSERT_TRUE(answered) << answered.error().message;
  EXPECT_EQ(answered->arch, "x86_64");
  EXPECT_FALSE(answered->os_version.empty());
}

TEST(PermissionCall, RequestSendsTheKindAndReturnsTheStatus) {
  auto invoker = std::make_shared<testing::ScriptedInvoker>(json{{"status", "denied"}});
  auto status = runtime::block_on(request_permission(invoker, PermissionKind::InputMonitoring));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, PermissionStatus::Denied);
  EXPECT_EQ(invoker->calls().at(0).params, (json{{"kind", "input_monitoring"}}));
}

}  // namespace
}  // namespace kovane::native
