/*
 * Checks how permission statuses are read from the native JSON, written back as text and matched
 * by kind name, with exact spelling required throughout.
 */
#include "permissions/permissions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kovane::permissions {
namespace {

using nlohmann::json;

TEST(Permissions, ReadsAllFourStatusesOrNothing) {
  // The `accessibility` key has no place in the result; it is there to show that an unknown key is
  // ignored.
  const json all = {{"screen_recording", "granted"},
                    {"microphone", "denied"},
                    {"camera", "restricted"},
                    {"input_monitoring", "not_determined"},
                    {"accessibility", "granted"}};
  auto read = read_permissions(all);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (Permissions{PermissionStatus::Granted, PermissionStatus::Denied, PermissionStatus::Restricted,
                                PermissionStatus::NotDetermined}));

  struct Case {
    const char* name;
    json value;
  };
  // One missing, null or misspelt status fails the whole read, so a caller doesn't get a partly
  // filled result.
  const Case faults[] = {
      {"missing input_monitoring", {{"screen_recording", "granted"}, {"microphone", "granted"}, {"camera", "granted"}}},
      {"capitalised status",
       {{"screen_recording", "Granted"},
        {"microphone", "granted"},
        {"camera", "granted"},
        {"input_monitoring", "granted"}}},
      {"null status",
       {{"screen_recording", nullptr},
        {"microphone", "granted"},
        {"camera", "granted"},
        {"input_monitoring", "granted"}}},
      {"not an object", json::array()},
  };
  for (const auto& c : faults) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(read_permissions(c.value));
  }
}

TEST(Permissions, WritesTheFourKeysInTheirOrder) {
  const Permissions permissions{PermissionStatus::Restricted, PermissionStatus::NotDetermined, PermissionStatus::Denied,
                                PermissionStatus::Granted};
  // Compared as text because key order matters here; a parsed `nlohmann::json` object sorts its
  // keys and would hide a change.
  EXPECT_EQ(serialize_permissions(permissions),
            R"({"screen_recording":"restricted","microphone":"not_determined","camera":"denied",)"
            R"("input_monitoring":"granted"})");
}

TEST(Permissions, KindNamesAreExact) {
  EXPECT_EQ(parse_permission_kind("input_monitoring"), PermissionKind::InputMonitoring);
  // Upper case, a leading space and a hyphen in place of the underscore are each refused rather
  // than tidied up.
  for (const char* text : {"Screen_recording", "CAMERA", " camera", "screen-recording", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_permission_kind(text));
  }
}

}  // namespace
}  // namespace kovane::permissions
