#pragma once

// The start of every export job of a single recording: the job made and announced, then the
// native export_video asked for. The checks in front of it are export::start's.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "database/recording_tracks.h"
#include "errors/app_error.h"
#include "export/export_job.h"
#include "export/job_table.h"
#include "runtime/runtime.h"
#include "settings/enums.h"
#include "video/edits.h"

namespace kovane::exports {

struct ExportLaunch {
  std::optional<double> trim_start_seconds;
  std::optional<double> trim_end_seconds;
  video::VideoEdits edits;  // checked, with the keystrokes part filled
  std::string recording_id;
  std::string title;
  std::filesystem::path input_path;
  std::filesystem::path output_path;
  std::optional<std::string> cursor_track_path;
  std::optional<database::CameraTrack> camera_track;  // the recording's
  std::optional<SubtitlePlan> subtitles;
  std::optional<nlohmann::json> target;  // the size-target plan object
  settings::ContainerFormat container = settings::ContainerFormat::Mp4;
  bool mute = false;
  ExportPreset preset = ExportPreset::HighQuality;
  std::optional<std::uint32_t> gif_fps;
  std::optional<std::uint32_t> gif_max_width;
  ExportCompletion completion;
  bool internal = false;
};

// The job in its first form (running, progress 0). The camera check runs before the job exists;
// a failed native start removes the job again (announcing it failed unless internal) and returns
// the failure with Internal made ExportFailed.
runtime::Task<AppResult<ExportJob>> launch(CoreRef core, ExportLaunch request);

// A native export call's failure as the export commands return it: Internal becomes ExportFailed,
// the message unchanged.
AppError as_export_failure(AppError error);

// A new running job: a fresh version-4 identifier, progress 0, started now.
ExportJob new_job(std::string recording_id, const std::filesystem::path& output, ExportPreset preset);
// Inserts the entry under its job's id and, unless it is internal, announces the job.
void insert_and_announce(const Core& core, ExportJobEntry entry);
// Takes a job whose native start failed out of the table and returns the failure as the command
// returns it (Internal made ExportFailed); unless internal, the job is announced failed with that
// same error.
AppError remove_failed_start(const Core& core, const std::string& job_id, AppError error);

}  // namespace kovane::exports
