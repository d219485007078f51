/*
 * Runs the app-level commands by name against a test core whose native layer gives prepared
 * answers. Each call goes through the command registry to its handler, and the tests look at the
 * reply, at the calls that reached the native layer and at what was stored. System information is
 * cached in the core after one good read, while permissions are fetched anew, so tests that need a
 * known system fill the cache first.
 */
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "config/builtin_config.h"
#include "config/context.h"
#include "host/core/test_core.h"
#include "settings/app_settings_table.h"

namespace kovane::commands {
namespace {

using nlohmann::json;

// Holds different statuses, so a reply that mixed up two kinds would show.
const json kGranted = {{"screen_recording", "granted"},
                       {"microphone", "granted"},
                       {"camera", "denied"},
                       {"input_monitoring", "not_determined"}};

// Differs from the values of fill_system_cache in version and flags, so a test can tell whether a
// reply came from the native layer or from the cache.
const json kSystem = {{"os_version", "6.1.0"},
                      {"arch", "x86_64"},
                      {"supports_screen_capture_kit", true},
                      {"supports_system_audio", true},
                      {"supports_microphone_capture", true},
                      {"supports_screenshot_manager", true},
                      {"supports_hevc", false},
                      {"supports_prores", true}};

// Every test gets a fresh core with working answers for permissions and system information; a test
// overrides just the answer it is about.
class AppCommands : public ::testing::Test {
 protected:
  AppCommands() {
    t.native->answer("check_permissions", kGranted);
    t.native->answer("get_system_info", kSystem);
  }
  // The reply as the page reads it.
  CommandResult invoke(const std::string& name, json args = json::object()) {
    // Goes through the text and back, so values are compared as they are after serialization. The
    // parsed object sorts its keys, which is why checks of key order use text() instead.
    auto result = reply(name, std::move(args));
    if (!result) return std::unexpected(result.error());
    return json::parse(result_text(*result));
  }
  // The reply as the page receives it, before it is read.
  std::string text(const std::string& name) {
    auto result = reply(name, json::object());
    EXPECT_TRUE(result) << result.error().json_text;
    return result ? result_text(*result) : std::string();
  }
  // Blocks until the handler is done, so a test can inspect calls and stored rows right after it.
  // The name must be registered, as the lookup is used unchecked.
  CommandResult reply(const std::string& name, json args) {
    Call call(name, std::move(args), t.core);
    return runtime::block_on(find_command(name)->handler(call));
  }
  // Errors carry ready JSON text, which is parsed here so that tests need not depend on its key
  // order. After an unexpected success it returns null and the test goes on.
  json rejection(const CommandResult& result) {
    EXPECT_FALSE(result.has_value());
    return result ? json() : json::parse(result.error().json_text);
  }
  // Flags not set here keep their default, which the replies show as false.
  void fill_system_cache() {
    native::SystemInfo info;
    info.os_version = "5.10.0";
    info.arch = "x86_64";
    info.supports_hevc = true;
    t.core->system->set(info);
  }

  kovane::testing::TestCore t;
};

TEST_F(AppCommands, StatusGathersEveryPart) {
  fill_system_cache();
  auto status = invoke("get_app_status");
  ASSERT_TRUE(status) << status.error().json_text;
  EXPECT_EQ((*status)["version"], config::build_context()->configuration.version);
  EXPECT_EQ((*status)["permissions"], kGranted);
  EXPECT_EQ((*status)["onboarding_completed"], false);
  EXPECT_EQ((*status)["recoverable_sessions"], json::array());
  EXPECT_EQ((*status)["recorder"]["state"], "idle");
  EXPECT_TRUE((*status)["storage"]["recordings"].contains("available_bytes"));
  // A new part of the status has to be added here: version, system, permissions, storage,
  // recorder, onboarding and recoverable sessions make seven.
  EXPECT_EQ(status->size(), 7u);
}

// The page sees each record's keys in their fixed order, not sorted.
TEST_F(AppCommands, RepliesKeepTheirKeysInOrder) {
  fill_system_cache();
  // Sorted keys would put camera first, so the expected text below can only come from a reply that
  // writes its keys in a fixed order.
  t.native->answer("check_permissions", json{{"input_monitoring", "restricted"},
                                             {"camera", "denied"},
                                             {"microphone", "not_determined"},
                                             {"screen_recording", "granted"}});
  const std::string permissions =
      R"({"screen_recording":"granted","microphone":"not_determined","camera":"denied","input_monitoring":"restricted"})";
  EXPECT_EQ(text("get_permissions"), permissions);

  const std::string storage = text("get_storage_status");
  // The path and the disk sizes depend on the machine and are matched by shape. `library_bytes` is
  // a firm 0, as the library is empty.
  const std::regex storage_shape(
      R"re(\{"recordings":\{"path":"[^"]*","total_bytes":\d+,"available_bytes":\d+,"level":"(ok|low|critical)"\},)re"
      R"re("library_bytes":0\})re");
  EXPECT_TRUE(std::regex_match(storage, storage_shape)) << storage;

  const std::string status = text("get_app_status");
  const std::string system =
      R"({"os_version":"5.10.0","arch":"x86_64","supports_screen_capture_kit":false,"supports_system_audio":false,)"
      R"("supports_microphone_capture":false,"supports_screenshot_manager":false,"supports_hevc":true,)"
      R"("supports_prores":false})";
  // Everything up to the storage part is known exactly and compared as one piece, ending with the
  // comma before it.
  const std::string opening = R"({"version":")" + std::string(config::kAppVersion) + R"(","system":)" + system +
                              R"(,"permissions":)" + permissions + ",";
  EXPECT_TRUE(status.starts_with(opening)) << status;
  // Each search starts where the last match ended, so the fragments must appear in this order,
  // with room for varying text between them.
  std::size_t at = opening.size();
  for (std::string_view key : {R"("storage":)", R"(,"recorder":{"state":"idle","session_id":null,"source":null,)",
                               R"(,"onboarding_completed":false,)", R"("recoverable_sessions":[]})"}) {
    SCOPED_TRACE(key);
    const auto found = status.find(key, at);
    ASSERT_NE(found, std::string::npos) << status;
    at = found + key.size();
  }
  // The last fragment has to close the reply, so nothing may follow the recoverable sessions.
  EXPECT_EQ(at, status.size());
}

TEST_F(AppCommands, StatusUsesTheCachedSystemInformation) {
  fill_system_cache();
  // A handler that asked the native layer despite the full cache would now fail.
  t.native->answer("get_system_info", std::unexpected(AppError::internal("gone")));
  auto status = invoke("get_app_status");
  ASSERT_TRUE(status) << status.error().json_text;
  EXPECT_EQ((*status)["system"]["os_version"], "5.10.0");
  EXPECT_EQ((*status)["system"]["supports_hevc"], true);
  EXPECT_EQ((*status)["system"].size(), 8u);
  EXPECT_TRUE(t.native->calls_of("get_system_info").empty());
}

// A failure is passed on and must not be cached, or the app would never recover from it. An empty
// `os_version` shows that the cache is still unfilled.
TEST_F(AppCommands, StatusReadsTheSystemInformationUntilItSucceeds) {
  t.native->answer("get_system_info", std::unexpected(AppError::make(AppErrorCode::NotSupported, "Not here.")));
  EXPECT_EQ(rejection(invoke("get_app_status")), json({{"code", "NotSupported"}, {"message", "Not here."}}));
  EXPECT_TRUE(t.core->system->get().os_version.empty());

  t.native->answer("get_system_info", kSystem);
  auto status = invoke("get_app_status");
  ASSERT_TRUE(status) << status.error().json_text;
  EXPECT_EQ((*status)["system"], kSystem);
  EXPECT_EQ(t.core->system->get().os_version, "6.1.0");

  // From now on the copy serves.
  invoke("get_app_status");
  // One failed read and one good one; the third status adds no call.
  EXPECT_EQ(t.native->calls_of("get_system_info").size(), 2u);
}

// No partial status is sent: one failing part rejects the whole command. An error of the native
// layer keeps its own code and message, while an answer of the wrong shape becomes a general
// Internal error.
TEST_F(AppCommands, StatusFailsWholeWhenAPartFails) {
  fill_system_cache();
  struct Case {
    const char* name;
    AppResult<json> permissions;
    std::function<void(kovane::testing::TestCore&)> arrange;
    json rejection;
  };
  const json unexpected = {{"code", "Internal"}, {"message", "The native capture layer returned unexpected data."}};
  // The cases share one core, so the one that drops a table has to stay last; any case after it
  // would fail on the database as well. It uses valid permissions so that the library is the part
  // that fails.
  const Case cases[] = {
      {"native permission failure",
       std::unexpected(AppError::make(AppErrorCode::NotSupported, "No checks here.")),
       nullptr,
       {{"code", "NotSupported"}, {"message", "No checks here."}}},
      {"a missing permission key",
       json{{"screen_recording", "granted"}, {"microphone", "granted"}, {"camera", "denied"}}, nullptr, unexpected},
      {"an unknown status",
       json{{"screen_recording", "Granted"},
            {"microphone", "granted"},
            {"camera", "denied"},
            {"input_monitoring", "denied"}},
       nullptr, unexpected},
      {"a library that cannot be read",
       kGranted,
       [](kovane::testing::TestCore& core) { core.sql("DROP TABLE screenshots;"); },
       {{"code", "Database"}, {"message", "The library database reported an error."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.native->answer("check_permissions", c.permissions);
    // An empty std::function throws when called, so cases without a setup step are skipped here.
    if (c.arrange) c.arrange(t);
    EXPECT_EQ(rejection(invoke("get_app_status")), c.rejection);
  }
}

// The stored text is compared as it is, without trimming, case folding or JSON parsing: a quoted
// "true" and a leading space both count as not completed, as does a missing row.
TEST_F(AppCommands, OnboardingCountsOnlyTheExactTextTrue) {
  fill_system_cache();
  struct Case {
    std::optional<std::string> stored;
    bool completed;
  };
  const Case cases[] = {
      {std::nullopt, false}, {"true", true},   {"True", false},  {"\"true\"", false},
      {"1", false},          {" true", false}, {"false", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<no row>"));
    // Clears the row of the previous case, without which the case with no row would depend on its
    // place in the table.
    t.sql("DELETE FROM app_settings WHERE key = 'onboarding_completed';");
    if (c.stored) {
      ASSERT_TRUE(settings::put_app_setting(*t.core->db, "onboarding_completed", *c.stored));
    }
    auto status = invoke("get_app_status");
    ASSERT_TRUE(status) << status.error().json_text;
    EXPECT_EQ((*status)["onboarding_completed"], c.completed);
  }
}

// The second round shows that completing twice is no error and leaves the same row.
TEST_F(AppCommands, CompletingOnboardingStoresTrueForGood) {
  fill_system_cache();
  for (int i = 0; i < 2; ++i) {
    auto done = invoke("complete_onboarding");
    ASSERT_TRUE(done) << done.error().json_text;
    EXPECT_EQ(*done, nullptr);
    EXPECT_EQ(settings::get_app_setting(*t.core->db, "onboarding_completed").value(),
              std::optional<std::string>("true"));
  }
  EXPECT_EQ((*invoke("get_app_status"))["onboarding_completed"], true);
}

// Unlike the system information, permissions are not cached: two reads make two native calls, so a
// change made outside the app shows up on the next read.
TEST_F(AppCommands, PermissionsAreAskedForEveryRead) {
  for (int i = 0; i < 2; ++i) {
    auto permissions = invoke("get_permissions");
    ASSERT_TRUE(permissions) << permissions.error().json_text;
    EXPECT_EQ(*permissions, kGranted);
  }
  EXPECT_EQ(t.native->calls_of("check_permissions").size(), 2u);
  EXPECT_EQ(t.native->calls_of("check_permissions")[0].params, json::object());
}

// The native layer answers an object with a `status` key, and the page gets only the string inside
// it. The kind goes to the native layer under the same key.
TEST_F(AppCommands, RequestAnswersTheBareStatus) {
  t.native->answer("request_permission", json{{"status", "restricted"}});
  auto status = invoke("request_permission", {{"kind", "camera"}});
  ASSERT_TRUE(status) << status.error().json_text;
  EXPECT_EQ(*status, "restricted");
  EXPECT_EQ(t.native->calls_of("request_permission")[0].params, json({{"kind", "camera"}}));

  t.native->answer("request_permission",
                   std::unexpected(AppError::make(AppErrorCode::NotSupported, "The usage description is missing.")));
  EXPECT_EQ(rejection(invoke("request_permission", {{"kind", "microphone"}})),
            json({{"code", "NotSupported"}, {"message", "The usage description is missing."}}));
}

// Kinds are case-sensitive and must be strings. These rejections are plain strings, not objects
// with a code and message, and they name the argument and the command.
TEST_F(AppCommands, KindsAreReadExactly) {
  struct Case {
    const char* command;
    json args;
    const char* rejection;
  };
  const Case cases[] = {
      {"request_permission",
       {{"kind", "Screen_recording"}},
       "invalid args `kind` for command `request_permission`: unknown variant `Screen_recording`, expected one of "
       "`screen_recording`, `microphone`, `camera`, `input_monitoring`"},
      {"open_privacy_settings",
       {{"kind", 1}},
       "invalid args `kind` for command `open_privacy_settings`: invalid type: integer `1`, expected string or map"},
      {"request_permission", json::object(),
       "invalid args `kind` for command `request_permission`: command request_permission missing required key kind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(rejection(invoke(c.command, c.args)), c.rejection);
  }
  // Bad arguments are refused before anything reaches the native layer, so no permission prompt
  // can come of them.
  EXPECT_TRUE(t.native->calls().empty());
}

// Success is answered with null, and a failure to open keeps the code and message it came with.
TEST_F(AppCommands, PrivacySettingsOpenForTheKind) {
  t.native->answer("open_privacy_settings", json(nullptr));
  auto opened = invoke("open_privacy_settings", {{"kind", "input_monitoring"}});
  ASSERT_TRUE(opened) << opened.error().json_text;
  EXPECT_EQ(*opened, nullptr);
  EXPECT_EQ(t.native->calls_of("open_privacy_settings")[0].params, json({{"kind", "input_monitoring"}}));

  t.native->answer("open_privacy_settings",
                   std::unexpected(AppError::make(AppErrorCode::Io, "Settings could not be opened")));
  EXPECT_EQ(rejection(invoke("open_privacy_settings", {{"kind", "camera"}})),
            json({{"code", "Io"}, {"message", "Settings could not be opened"}}));
}

}  // namespace
}  // namespace kovane::commands
