/*
 * Runs the zoom pass for one recording: look it up, leave it if already zoomed, plan, then have
 * the library file rebuilt with zooms. Lookup and planning failures come back as errors, while a
 * failed rebuild is an ordinary result, Failed, with its cause logged.
 */
#include "motion/auto_zoom.h"

#include <filesystem>

#include "database/recording.h"
#include "keystrokes/rebuild.h"
#include "logging/log.h"
#include "motion/plan.h"

namespace kovane::motion {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::motion";

}  // namespace

std::string_view wire_name(AutoZoomOutcome outcome) {
  switch (outcome) {
    case AutoZoomOutcome::Zoomed: return "zoomed";
    case AutoZoomOutcome::NothingToDo: return "nothing_to_do";
    case AutoZoomOutcome::Failed: return "failed";
  }
  return "failed";
}

runtime::Task<AppResult<AutoZoomOutcome>> apply_auto_zoom(CoreRef core, std::string recording_id) {
  auto recording = database::recording_by_id(*core->db, recording_id);
  if (!recording) co_return std::unexpected(recording.error());
  if (recording->zoomed) co_return AutoZoomOutcome::NothingToDo;
  // The plan only decides whether a rebuild is worth starting; its zooms aren't passed on, as the
  // rebuild gets just the id and the Add mode.
  auto plan = plan_zooms(*core, recording_id);
  if (!plan) co_return std::unexpected(plan.error());
  std::error_code ec;
  if (plan->zooms.empty() || !std::filesystem::is_regular_file(recording->file_path, ec)) {
    co_return AutoZoomOutcome::NothingToDo;
  }
  auto rebuilt =
      co_await keystrokes::bake::rebuild_library_file(core, recording_id, keystrokes::bake::RebuildZooms::Add);
  if (!rebuilt) {
    log::warn(kTarget, "auto-zoom render failed for {}: {} {}", recording_id, display_name(rebuilt.error().code),
              rebuilt.error().message);
    co_return AutoZoomOutcome::Failed;
  }
  // A value that tests true counts as nothing done; one that tests false is reported as Zoomed.
  if (*rebuilt) co_return AutoZoomOutcome::NothingToDo;
  log::info(kTarget, "auto-zoom: {} rewritten with zooms, the capture is kept aside", recording_id);
  co_return AutoZoomOutcome::Zoomed;
}

}  // namespace kovane::motion
