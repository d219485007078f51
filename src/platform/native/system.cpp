/*
 * Handles permissions, launch at login and system information: enum values become wire texts and
 * back, replies become records, and each native method gets a typed call. Permission texts and
 * enums are tied together by position in two tables. System information is also stored in the
 * core: get_system_info with a CoreRef asks the native side and saves a good answer, and
 * cached_system_info returns the saved answer or takes that route when there is none.
 */
#include "platform/native/system.h"

#include <array>

#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"

namespace kovane::native {
namespace {

// Indexed by the enum's numeric value, so the order must match PermissionKind: the value 2 gives
// "camera". Add or move entries in both places together.
constexpr std::array<std::string_view, 4> kKindTexts{"screen_recording", "microphone", "camera", "input_monitoring"};
// Used in both directions, by permission_status_text and by parse_permission_status, so a wrong
// position would corrupt reading and writing alike.
constexpr std::array<std::string_view, 4> kStatusTexts{"granted", "denied", "not_determined", "restricted"};

}  // namespace

std::string_view permission_kind_text(PermissionKind kind) {
  // The index is not checked against the table, so kind must be a declared enumerator.
  return kKindTexts[static_cast<std::size_t>(kind)];
}

std::string_view permission_status_text(PermissionStatus status) {
  return kStatusTexts[static_cast<std::size_t>(status)];
}

std::optional<PermissionStatus> parse_permission_status(const nlohmann::json& value) {
  // This test has to come first: get_ref throws when the value is not a string.
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kStatusTexts.size(); ++i) {
    // The position found is the enum value, the reverse of the lookup above: "denied" is at index
    // 1 and becomes the status with value 1. The match is exact, including case.
    if (kStatusTexts[i] == text) return static_cast<PermissionStatus>(i);
  }
  return std::nullopt;
}

Fault read_field(const nlohmann::json& value, PermissionStatus& out) {
  auto status = parse_permission_status(value);
  // Covers a wrong type and an unknown text with the same message; out is written only after this
  // check.
  if (!status) return "invalid value: " + describe(value) + ", expected a permission status";
  out = *status;
  return std::nullopt;
}

nlohmann::json permission_kind_params(PermissionKind kind) {
  // A list whose single element is a pair starting with a string is taken by nlohmann::json as an
  // object, here {"kind":"microphone"} for the value 1.
  return {{"kind", permission_kind_text(kind)}};
}

std::string serialize_launch_at_login_status(const LaunchAtLoginStatus& status) {
  // Built by hand, which fixes the key order; with just two booleans there is nothing to escape.
  // An enabled item that needs no approval gives {"enabled":true,"requires_approval":false}.
  return std::string("{\"enabled\":") + (status.enabled ? "true" : "false") +
         ",\"requires_approval\":" + (status.requires_approval ? "true" : "false") + "}";
}

std::expected<StatusResult, std::string> read_status_result(const nlohmann::json& value) {
  StatusResult result{PermissionStatus::NotDetermined};
  // NotDetermined is a placeholder for the read to replace. The chain runs before the argument of
  // finish is evaluated, so the copy passed on holds the status just read.
  return RecordFields(value, "StatusResult").required("status", result.status).finish(result);
}

std::expected<LaunchAtLoginStatus, std::string> read_launch_at_login_status(const nlohmann::json& value) {
  LaunchAtLoginStatus status;
  return RecordFields(value, "LaunchAtLoginStatus")
      .required("enabled", status.enabled)
      .required("requires_approval", status.requires_approval)
      .finish(status);
}

std::expected<SystemInfo, std::string> read_system_info(const nlohmann::json& value) {
  SystemInfo info;
  return RecordFields(value, "SystemInfo")
      .required("os_version", info.os_version)
      .required("arch", info.arch)
      .required("supports_screen_capture_kit", info.supports_screen_capture_kit)
      .required("supports_system_audio", info.supports_system_audio)
      .required("supports_microphone_capture", info.supports_microphone_capture)
      .required("supports_screenshot_manager", info.supports_screenshot_manager)
      .required("supports_hevc", info.supports_hevc)
      .required("supports_prores", info.supports_prores)
      .finish(std::move(info));
}

runtime::Task<AppResult<PermissionStatus>> request_permission(std::shared_ptr<NativeInvoker> invoker,
                                                              PermissionKind kind) {
  // A coroutine, unlike the launch-at-login calls, because it unwraps the record to its bare
  // status. Its parameters are taken by value so that they live in the coroutine frame across the
  // wait.
  auto result = co_await native_call_as<StatusResult>(std::move(invoker), "request_permission",
                                                      permission_kind_params(kind), read_status_result);
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return result->status;
}

runtime::Task<AppResult<LaunchAtLoginStatus>> get_launch_at_login(std::shared_ptr<NativeInvoker> invoker) {
  return native_call_as<LaunchAtLoginStatus>(std::move(invoker), "get_launch_at_login", nlohmann::json::object(),
                                             read_launch_at_login_status);
}

runtime::Task<AppResult<LaunchAtLoginStatus>> set_launch_at_login(std::shared_ptr<NativeInvoker> invoker,
                                                                  bool enabled) {
  return native_call_as<LaunchAtLoginStatus>(std::move(invoker), "set_launch_at_login",
                                             nlohmann::json{{"enabled", enabled}}, read_launch_at_login_status);
}

// The direct form: it invokes and decodes on the calling thread and returns the result itself, not
// a task. It does not touch the stored copy.
AppResult<SystemInfo> get_system_info(const NativeInvoker& invoker) {
  return decode_result<SystemInfo>("get_system_info", invoker.invoke("get_system_info", nlohmann::json::object()),
                                   read_system_info);
}

runtime::Task<AppResult<SystemInfo>> get_system_info(std::shared_ptr<NativeInvoker> invoker) {
  return native_call_as<SystemInfo>(std::move(invoker), "get_system_info", nlohmann::json::object(), read_system_info);
}

runtime::Task<AppResult<SystemInfo>> get_system_info(CoreRef core) {
  auto info = co_await get_system_info(core->native);
  // Stored only on success, so a failed call leaves an earlier answer in place while the caller
  // still gets the error.
  if (info) core->system->set(*info);
  co_return info;
}

runtime::Task<AppResult<SystemInfo>> cached_system_info(CoreRef core) {
  auto cached = core->system->get();
  // An empty os_version marks a store not yet filled. Failures are not stored, so the next call
  // asks again.
  if (!cached.os_version.empty()) co_return cached;
  co_return co_await get_system_info(core);
}

}  // namespace kovane::native
