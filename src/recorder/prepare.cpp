#include "recorder/prepare.h"

#include <nlohmann/json.hpp>

#include "logging/log.h"
#include "permissions/permissions.h"
#include "platform/native/invoker.h"
#include "recorder/checks.h"

namespace kovane::recorder {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

}  // namespace

runtime::Task<AppStatus> prepare(CoreRef core, RecordingConfig config) {
  if (auto valid = validate_config(config, core->system->get()); !valid) co_return valid;
  // The microphone only where the user let the program hear it.
  bool microphone = config.microphone;
  if (microphone) {
    auto granted = co_await permissions::query_permissions(core->native);
    microphone = granted && granted->microphone == native::PermissionStatus::Granted;
  }
  // A device's own sound stands in for the system sound; it is not read ahead.
  const bool system = config.system_audio && is_screen_source(config.source);
  if (!system && !microphone) co_return AppStatus{};
  nlohmann::json audio{{"system_audio", system},
                       {"microphone", microphone},
                       {"microphone_id", config.microphone_id ? nlohmann::json(*config.microphone_id) : nullptr}};
  if (auto prepared = co_await native::native_call(core->native, "prepare_sound", std::move(audio)); !prepared) {
    log::warn(kTarget, "the recording's sound could not be readied: {}", display_name(prepared.error().code));
  }
  co_return AppStatus{};
}

}  // namespace kovane::recorder
