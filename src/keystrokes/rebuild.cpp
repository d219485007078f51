#include "keystrokes/rebuild.h"

#include "core/events.h"
#include "logging/log.h"

namespace kovane::keystrokes::bake {
namespace {

runtime::Task<void> rebuild_task(CoreRef core, std::string recording_id) {
  if (auto rebuilt = co_await rebuild_library_file(core, recording_id); !rebuilt) {
    log::warn("kovane_capture_lib::keystrokes", "library file rebuild failed for {}: {}", recording_id,
              rebuilt.error().display());
    co_return;
  }
  emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
}

}  // namespace

runtime::Task<AppStatus> rebuild_library_file(CoreRef, std::string) {
  co_return std::unexpected(AppError::not_supported(
      "Drawing key labels into recordings is not available in this build of kovane capture yet."));
}

void spawn_rebuild(CoreRef core, std::string recording_id) {
  runtime::spawn(rebuild_task(std::move(core), std::move(recording_id)));
}

AppResult<std::vector<database::ZoomSegment>> zooms_for_rebuild(const database::Recording& recording) {
  return recording.baked_zooms.value_or(std::vector<database::ZoomSegment>{});
}

}  // namespace kovane::keystrokes::bake
