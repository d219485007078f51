/*
 * Translates permission names and statuses between the native layer's JSON and the host's types,
 * and sends the two permission requests. One table pairs each JSON key with a struct member, and
 * both reading and writing loop over it, so the two directions cannot drift apart. The query hands
 * its reply to the reader, which accepts a complete record or none.
 */
#include "permissions/permissions.h"

#include <array>

#include <nlohmann/json.hpp>

#include "platform/native/invoker.h"

namespace kovane::permissions {
namespace {

constexpr std::array<PermissionKind, 4> kKinds{PermissionKind::ScreenRecording, PermissionKind::Microphone,
                                               PermissionKind::Camera, PermissionKind::InputMonitoring};

// The record's fields in their wire order.
constexpr std::array<std::pair<std::string_view, PermissionStatus Permissions::*>, 4> kFields{{
    {"screen_recording", &Permissions::screen_recording},
    {"microphone", &Permissions::microphone},
    {"camera", &Permissions::camera},
    {"input_monitoring", &Permissions::input_monitoring},
}};

}  // namespace

// Compares against the text permission_kind_text gives, so the names are not spelled a second time
// here.
std::optional<PermissionKind> parse_permission_kind(std::string_view text) {
  for (auto kind : kKinds) {
    if (native::permission_kind_text(kind) == text) return kind;
  }
  return std::nullopt;
}

// The first fault in table order ends the read. With `camera` absent and the two before it valid,
// the error is "missing field `camera`" and the statuses already read are dropped.
std::expected<Permissions, std::string> read_permissions(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("invalid type: expected struct Permissions");
  Permissions permissions;
  for (const auto& [key, field] : kFields) {
    auto found = value.find(key);
    if (found == value.end()) return std::unexpected("missing field `" + std::string(key) + "`");
    const auto status = native::parse_permission_status(*found);
    if (!status)
      return std::unexpected("invalid permission status " + found->dump() + " at `" + std::string(key) + "`");
    permissions.*field = *status;
  }
  return permissions;
}

template <class Json>
Json write_permissions_json(const Permissions& permissions) {
  Json out = Json::object();
  for (const auto& [key, field] : kFields) out[std::string(key)] = native::permission_status_text(permissions.*field);
  return out;
}

// The template's body is visible in this source file alone, so each JSON type used elsewhere needs
// an instantiation here or the program will not link.
template nlohmann::json write_permissions_json<nlohmann::json>(const Permissions&);
template nlohmann::ordered_json write_permissions_json<nlohmann::ordered_json>(const Permissions&);

std::string serialize_permissions(const Permissions& permissions) {
  return write_permissions_json<nlohmann::ordered_json>(permissions).dump();
}

// Not a coroutine itself: it hands back the native call's own task.
runtime::Task<AppResult<Permissions>> query_permissions(std::shared_ptr<native::NativeInvoker> invoker) {
  return native::native_call_as<Permissions>(std::move(invoker), "check_permissions", nlohmann::json::object(),
                                             read_permissions);
}

runtime::Task<AppStatus> open_privacy_settings(std::shared_ptr<native::NativeInvoker> invoker, PermissionKind kind) {
  auto reply =
      co_await native::native_call(std::move(invoker), "open_privacy_settings", native::permission_kind_params(kind));
  // Success carries no data, so the content of the reply is dropped.
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return AppStatus{};
}

}  // namespace kovane::permissions
