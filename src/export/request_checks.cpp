/*
 * Finds the recording behind each part of a request and runs video::check_export_edits over its
 * duration and trim, keeping only the verdict and not the resolved edits. A single export goes
 * through the shared helper once, a project once for each clip that is a recording, up to the
 * first failure.
 */
#include "export/request_checks.h"

#include "commands/command.h"
#include "database/recording.h"

namespace kovane::exports {
namespace {

AppStatus check_recording_edits(const Core& core, const std::string& recording_id, const video::VideoEdits& edits,
                                std::optional<double> trim_start, std::optional<double> trim_end,
                                video::OpenEnd open_end) {
  // Success here does not prove that the recording exists: a closed database, an invalid
  // identifier and a failed lookup all pass.
  if (!core.db || !commands::validate_identifier(recording_id)) return {};
  auto recording = database::recording_by_id(*core.db, recording_id);
  if (!recording) return {};
  auto checked = video::check_export_edits(edits, recording->duration, trim_start, trim_end, open_end);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return {};
}

}  // namespace

AppStatus check_request_edits(const Core& core, const ExportRequest& request, video::OpenEnd open_end) {
  return check_recording_edits(core, request.recording_id, request.edits, request.trim_start_seconds,
                               request.trim_end_seconds, open_end);
}

AppStatus check_project_edits(const Core& core, const ProjectExportRequest& request) {
  for (const auto& clip : request.clips) {
    // Clips of another kind hold no recording to look up and are skipped.
    const auto* take = std::get_if<video::ExportClipRecording>(&clip);
    if (take == nullptr) continue;
    // A project has no say in how an open end is treated, whereas check_request_edits leaves that
    // choice to its caller.
    auto checked = check_recording_edits(core, take->recording_id, take->edits, take->trim_start_seconds,
                                         take->trim_end_seconds, video::OpenEnd::AtLeastHalfSecondAfterStart);
    if (!checked) return checked;
  }
  return {};
}

}  // namespace kovane::exports
