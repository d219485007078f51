#pragma once

// Typed calls for permissions, launch at login and the system's capabilities.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "errors/app_error.h"
#include "platform/native/system_info.h"
#include "runtime/runtime.h"

namespace kovane::native {

class NativeInvoker;

enum class PermissionKind { ScreenRecording, Microphone, Camera, InputMonitoring };
enum class PermissionStatus { Granted, Denied, NotDetermined, Restricted };

std::string_view permission_kind_text(PermissionKind kind);
std::string_view permission_status_text(PermissionStatus status);
// "granted", "denied", "not_determined" or "restricted"; anything else (also a non-string) is none.
std::optional<PermissionStatus> parse_permission_status(const nlohmann::json& value);

struct StatusResult {
  PermissionStatus status;
};

struct LaunchAtLoginStatus {
  bool enabled = false;
  bool requires_approval = false;
};

// {"kind": "<kind text>"}, for "request_permission" and "open_privacy_settings".
nlohmann::json permission_kind_params(PermissionKind kind);
// {"enabled":…,"requires_approval":…} exactly, for the launch-at-login commands.
std::string serialize_launch_at_login_status(const LaunchAtLoginStatus& status);

std::expected<StatusResult, std::string> read_status_result(const nlohmann::json& value);
std::expected<LaunchAtLoginStatus, std::string> read_launch_at_login_status(const nlohmann::json& value);
std::expected<SystemInfo, std::string> read_system_info(const nlohmann::json& value);

runtime::Task<AppResult<PermissionStatus>> request_permission(std::shared_ptr<NativeInvoker> invoker,
                                                              PermissionKind kind);
runtime::Task<AppResult<LaunchAtLoginStatus>> get_launch_at_login(std::shared_ptr<NativeInvoker> invoker);
runtime::Task<AppResult<LaunchAtLoginStatus>> set_launch_at_login(std::shared_ptr<NativeInvoker> invoker, bool enabled);

// Synchronous form, for the setup hook on the main thread (the native side runs any main-thread
// work inline there). Does not touch Core.system.
AppResult<SystemInfo> get_system_info(const NativeInvoker& invoker);
runtime::Task<AppResult<SystemInfo>> get_system_info(std::shared_ptr<NativeInvoker> invoker);
// Also refreshes Core.system on success; a failure leaves it as it was.
runtime::Task<AppResult<SystemInfo>> get_system_info(CoreRef core);
// Core.system once it has been read; only until then is the native layer asked.
runtime::Task<AppResult<SystemInfo>> cached_system_info(CoreRef core);

}  // namespace kovane::native
