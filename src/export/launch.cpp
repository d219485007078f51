/*
 * Starts exports: builds the job, puts it in the table and asks the native layer to write the
 * file. launch() depends on its order of camera check, journal, table and native call: finish()
 * ignores an identifier it does not find, so the entry must stand before a report on the job can
 * come. The ending is not awaited here, and a start that fails takes the job out again.
 */
#include "export/launch.h"
#include "export/working_folders.h"

#include "export/export_journal.h"
#include "logging/log.h"

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"
#include "platform/native/strict_json.h"
#include "video/edit_timing.h"
#include "video/edits_writer.h"

namespace kovane::exports {
namespace {

native::ExportVideoParams native_params(const ExportLaunch& request, const std::string& job_id) {
  native::ExportVideoParams params;
  params.job_id = job_id;
  params.input_path = native::repair_utf8(request.input_path.string());
  // Repaired just as new_job() does it, because finish() compares the reported path with the job's
  // as plain strings and fails the export when they differ.
  params.output_path = native::repair_utf8(request.output_path.string());
  params.container =
      request.container == settings::ContainerFormat::Mov ? native::ContainerFormat::Mov : native::ContainerFormat::Mp4;
  // The cast carries the number across, so both preset enums must give each preset the same value;
  // the container above is matched by name instead.
  params.preset = static_cast<native::ExportPreset>(request.preset);
  params.trim_start_seconds = request.trim_start_seconds;
  params.trim_end_seconds = request.trim_end_seconds;
  params.mute = request.mute;
  params.edits = video::video_edits_to_value(request.edits);
  // A cursor track goes along only when the edits draw the cursor; otherwise the path is left out
  // even if the request has one.
  if (request.edits.cursor && request.edits.cursor->draw && request.cursor_track_path) {
    params.cursor_track_path = request.cursor_track_path;
  }
  if (request.edits.camera && request.camera_track) {
    params.camera_track =
        native::CameraTrackPaths{request.camera_track->screen_path, request.camera_track->camera_path};
  }
  if (request.gif_fps) params.gif_fps = *request.gif_fps;
  if (request.gif_max_width) params.gif_max_width = *request.gif_max_width;
  params.target = request.target;
  return params;
}

}  // namespace

ExportJob new_job(std::string recording_id, const std::filesystem::path& output, ExportPreset preset) {
  return ExportJob{.id = new_uuid_v4(),
                   .recording_id = std::move(recording_id),
                   .output_path = native::repair_utf8(output.string()),
                   .preset = preset,
                   .state = ExportJobState::Running,
                   .progress = 0,
                   .started_at = timestamp_now()};
}

void insert_and_announce(const Core& core, ExportJobEntry entry) {
  entry.started = std::chrono::steady_clock::now();
  // Journalled before the native side can rename the file into place.
  if (auto journalled = journal_export_started(core, entry); !journalled) {
    // A row that cannot be written does not stop the export; it only goes on without one.
    log::warn("kovane_capture_lib::export", "could not journal the export: {}", journalled.error().message);
  }
  std::optional<ExportJob> announced;
  // Copied before the entry moves into the table, since the event goes out after the lock is
  // released.
  if (!entry.internal) announced = clone_export_job(entry.job);
  {
    std::lock_guard lock(core.export_jobs->mutex);
    // Copied out first: `entry` is moved in the same call, and the order in which arguments are
    // built is not fixed.
    std::string id = entry.job.id;
    insert_export_job(core.export_jobs->jobs, std::move(id), std::move(entry));
  }
  if (announced) emit_export_updated(core, *announced);
}

AppError as_export_failure(AppError error) {
  if (error.code == AppErrorCode::Internal) error.code = AppErrorCode::ExportFailed;
  return error;
}

AppError remove_failed_start(const Core& core, const std::string& job_id, AppError error) {
  error = as_export_failure(std::move(error));
  std::optional<ExportJob> failed;
  {
    std::lock_guard lock(core.export_jobs->mutex);
    auto found = core.export_jobs->jobs.find(job_id);
    // An entry already gone leaves nothing to close or announce; the caller still gets the error.
    if (found != core.export_jobs->jobs.end()) {
      ExportJobEntry entry = std::move(found->second);
      core.export_jobs->jobs.erase(found);
      if (ends_in_library(entry)) journal_export_ended(core, job_id, "failed", error.message);
      // The page learns of the failure from this last state of the job, as the table no longer
      // holds it.
      if (!entry.internal) {
        entry.job.state = ExportJobState::Failed;
        entry.job.error = error;
        failed = std::move(entry.job);
      }
    }
  }
  if (failed) emit_export_updated(core, *failed);
  return error;
}

runtime::Task<AppResult<ExportJob>> launch(CoreRef core, ExportLaunch request) {
  // A job is announced only once it can start: a camera that cannot be moved refuses it first.
  auto camera = video::check_camera_move(request.edits.camera.has_value(), request.camera_track);
  if (!camera) co_return std::unexpected(camera.error());

  ExportJob job = new_job(request.recording_id, request.output_path, request.preset);
  const std::string job_id = job.id;
  // A snapshot for the caller, taken before `job` moves into the table: it stays at Running and
  // zero progress whatever happens to the entry meanwhile.
  const ExportJob first = clone_export_job(job);
  nlohmann::json params = native::to_params(native_params(request, job_id));
  remember_working_folder(*core, request.output_path.parent_path());
  insert_and_announce(*core, ExportJobEntry{.job = std::move(job),
                                            .completion = std::move(request.completion),
                                            .title = std::move(request.title),
                                            .subtitles = std::move(request.subtitles),
                                            .internal = request.internal});
  auto started = co_await native::native_call(core->native, "export_video", std::move(params));
  if (!started) co_return std::unexpected(remove_failed_start(*core, job_id, std::move(started.error())));
  co_return first;
}

}  // namespace kovane::exports
