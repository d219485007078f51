// The application commands of the home, onboarding and settings screens: the combined status,
// the onboarding flag, the privacy permissions, the storage figures and launch at login.

#include <fmt/format.h>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "config/context.h"
#include "database/connection.h"
#include "permissions/permissions.h"
#include "platform/native/system.h"
#include "recorder/recorder.h"
#include "recorder/recovery.h"
#include "recorder/snapshot_json.h"
#include "settings/app_settings_table.h"
#include "storage/storage_status.h"

namespace kovane::commands {

// `kind`: one of the four kind names, exactly as written.
template <>
struct ArgReader<permissions::PermissionKind> {
  // Two failures have two texts: a value that is no string, such as 5, gives "invalid type:
  // integer `5`, expected string or map", while an unlisted string is quoted back as an unknown
  // variant. The reference avoids a copy and lasts as long as the JSON value does.
  static std::expected<permissions::PermissionKind, std::string> read(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "string or map"));
    const auto& text = value.get_ref<const std::string&>();
    if (auto kind = permissions::parse_permission_kind(text)) return *kind;
    return std::unexpected(fmt::format(
        "unknown variant `{}`, expected one of `screen_recording`, `microphone`, `camera`, `input_monitoring`", text));
  }
};

namespace {

// Both the completion and the status use this key. Changing it would leave the flag already stored
// in a library unread, and onboarding would count as not done.
constexpr std::string_view kOnboardingKey = "onboarding_completed";

// Keys leave in the order they are assigned here, because ordered_json keeps insertion order.
nlohmann::ordered_json system_info_json(const native::SystemInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["os_version"] = info.os_version;
  out["arch"] = info.arch;
  out["supports_screen_capture_kit"] = info.supports_screen_capture_kit;
  out["supports_system_audio"] = info.supports_system_audio;
  out["supports_microphone_capture"] = info.supports_microphone_capture;
  out["supports_screenshot_manager"] = info.supports_screenshot_manager;
  out["supports_hevc"] = info.supports_hevc;
  out["supports_prores"] = info.supports_prores;
  return out;
}

AppResult<database::Db*> library_of(const Call& call) {
  // The pointer is borrowed: the state keeps ownership, so a handler may use it but must not free
  // it. A library that was never opened becomes an internal error here, which spares the callers a
  // null check.
  if (!call.state().db) return std::unexpected(AppError::internal("The library database is not open."));
  return call.state().db.get();
}

// Gathers seven parts in turn and answers with one object. The first part that fails rejects the
// whole command, so the page never gets a partial status. The library is checked first, before the
// two awaited queries.
runtime::Task<CommandResult> get_app_status(Call& call) {
  auto db = library_of(call);
  if (!db) co_return std::unexpected(Rejection(db.error()));
  auto system = co_await native::cached_system_info(call.core());
  if (!system) co_return std::unexpected(Rejection(system.error()));
  // The local variable shares its name with the namespace. That still compiles further down, since
  // a name in front of :: is looked up only among namespaces, types and templates.
  auto permissions = co_await permissions::query_permissions(call.state().native);
  if (!permissions) co_return std::unexpected(Rejection(permissions.error()));
  auto storage = storage::compute_storage_status(call.state());
  if (!storage) co_return std::unexpected(Rejection(storage.error()));
  const auto recorder = recorder_snapshot(call.state());
  // An error ends the command, but an empty optional does not: it compares unequal to "true"
  // below, so a setting that was never written reads as not completed. Stored text such as "True"
  // or "1" reads the same way.
  auto onboarding = settings::get_app_setting(**db, kOnboardingKey);
  if (!onboarding) co_return std::unexpected(Rejection(onboarding.error()));
  auto sessions = recorder::recovery::list_interrupted_sessions(call.state());
  if (!sessions) co_return std::unexpected(Rejection(sessions.error()));

  // The record's keys go out in their fixed order, which the page's sorted JSON value would lose.
  nlohmann::ordered_json status = nlohmann::ordered_json::object();
  status["version"] = config::kAppVersion;
  status["system"] = system_info_json(*system);
  status["permissions"] = permissions::write_permissions_json<nlohmann::ordered_json>(*permissions);
  status["storage"] = storage::write_storage_status_json<nlohmann::ordered_json>(*storage);
  status["recorder"] = recorder::write_recorder_snapshot_json<nlohmann::ordered_json>(recorder);
  // Only the exact text the completion writes counts.
  status["onboarding_completed"] = *onboarding == std::optional<std::string>("true");
  status["recoverable_sessions"] =
      recorder::recovery::write_recoverable_sessions_json<nlohmann::ordered_json>(*sessions);
  // Bytes that are not valid UTF-8 are replaced, so one bad string among the parts cannot make the
  // dump throw and cost the page its whole status.
  co_return prewritten(status.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

runtime::Task<CommandResult> complete_onboarding(Call& call) {
  auto db = library_of(call);
  if (!db) co_return std::unexpected(Rejection(db.error()));
  // The stored text must stay exactly "true", since get_app_status compares against that literal.
  if (auto stored = settings::put_app_setting(**db, kOnboardingKey, "true"); !stored) {
    co_return std::unexpected(Rejection(stored.error()));
  }
  // A null pointer converts to JSON null, the answer for a command that succeeds with nothing to
  // report.
  co_return nullptr;
}

// Runs the same query that fills the "permissions" part of get_app_status, without needing an open
// library.
runtime::Task<CommandResult> get_permissions(Call& call) {
  auto permissions = co_await permissions::query_permissions(call.state().native);
  if (!permissions) co_return std::unexpected(Rejection(permissions.error()));
  co_return prewritten(permissions::serialize_permissions(*permissions));
}

runtime::Task<CommandResult> request_permission(Call& call) {
  auto kind = call.required<permissions::PermissionKind>("kind");
  // The argument reader already returns a Rejection, so it passes on unchanged; the AppErrors from
  // the calls below are turned into one first.
  if (!kind) co_return std::unexpected(kind.error());
  auto status = co_await native::request_permission(call.state().native, *kind);
  if (!status) co_return std::unexpected(Rejection(status.error()));
  co_return native::permission_status_text(*status);
}

// Reads `kind` as request_permission does, so both commands accept the same four names and refuse
// others with the same text.
runtime::Task<CommandResult> open_privacy_settings(Call& call) {
  auto kind = call.required<permissions::PermissionKind>("kind");
  if (!kind) co_return std::unexpected(kind.error());
  if (auto opened = co_await permissions::open_privacy_settings(call.state().native, *kind); !opened) {
    co_return std::unexpected(Rejection(opened.error()));
  }
  co_return nullptr;
}

runtime::Task<CommandResult> get_storage_status(Call& call) {
  // Computed in one go with no suspension, by the function get_app_status also uses, so both
  // commands report the storage by the same rules.
  auto storage = storage::compute_storage_status(call.state());
  if (!storage) co_return std::unexpected(Rejection(storage.error()));
  co_return prewritten(storage::serialize_storage_status(*storage));
}

// The login item as the desktop has it now: the autostart entry is the only record, so a change
// made outside the program shows here.
runtime::Task<CommandResult> get_launch_at_login(Call& call) {
  auto status = co_await native::get_launch_at_login(call.state().native);
  if (!status) co_return std::unexpected(Rejection(status.error()));
  co_return prewritten(native::serialize_launch_at_login_status(*status));
}

runtime::Task<CommandResult> set_launch_at_login(Call& call) {
  auto enabled = call.required<bool>("enabled");
  if (!enabled) co_return std::unexpected(enabled.error());
  // The answer is the status the change itself returned, not an echo of `enabled`. It goes through
  // the same serializer as get_launch_at_login, so the page can treat both answers alike.
  auto status = co_await native::set_launch_at_login(call.state().native, *enabled);
  if (!status) co_return std::unexpected(Rejection(status.error()));
  co_return prewritten(native::serialize_launch_at_login_status(*status));
}

// Pairs each command name with its handler. The array has static storage, which keeps the span
// from app_commands valid for the whole run.
constexpr CommandEntry kCommands[] = {
    {"get_app_status", &get_app_status},
    {"complete_onboarding", &complete_onboarding},
    {"get_permissions", &get_permissions},
    {"request_permission", &request_permission},
    {"open_privacy_settings", &open_privacy_settings},
    {"get_storage_status", &get_storage_status},
    {"get_launch_at_login", &get_launch_at_login},
    {"set_launch_at_login", &set_launch_at_login},
};

}  // namespace

std::span<const CommandEntry> app_commands() {
  return kCommands;
}

}  // namespace kovane::commands
