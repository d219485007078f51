#pragma once

// The host's view of the four privacy permissions. Nothing is kept: every read asks the native
// layer, which asks the session again.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "errors/app_error.h"
#include "platform/native/system.h"
#include "runtime/runtime.h"

namespace kovane::permissions {

using native::PermissionKind;
using native::PermissionStatus;

struct Permissions {
  PermissionStatus screen_recording = PermissionStatus::NotDetermined;
  PermissionStatus microphone = PermissionStatus::NotDetermined;
  PermissionStatus camera = PermissionStatus::NotDetermined;
  PermissionStatus input_monitoring = PermissionStatus::NotDetermined;
  bool operator==(const Permissions&) const = default;
};

// One of the four kind names, exactly as written (case-sensitive); anything else is none.
std::optional<PermissionKind> parse_permission_kind(std::string_view text);

// The native "check_permissions" result: all four keys, each a status name; other keys ignored.
std::expected<Permissions, std::string> read_permissions(const nlohmann::json& value);

// Json is nlohmann::ordered_json (keys in the order screen_recording, microphone, camera,
// input_monitoring) or nlohmann::json (keys sorted, as command results carry them).
template <class Json>
Json write_permissions_json(const Permissions& permissions);
// The compact text with the keys in their fixed order.
std::string serialize_permissions(const Permissions& permissions);

// Asks the native layer for all four statuses; any failure fails the whole read.
runtime::Task<AppResult<Permissions>> query_permissions(std::shared_ptr<native::NativeInvoker> invoker);

// Opens the privacy settings page of one kind; the native side may ask for the permission first
// and wait for the user's answer.
runtime::Task<AppStatus> open_privacy_settings(std::shared_ptr<native::NativeInvoker> invoker, PermissionKind kind);

}  // namespace kovane::permissions
