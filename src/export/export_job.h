/*
 * Holds the state of one export as plain data, together with the presets and states it can have
 * and their wire names. Nothing here guards a job against use from several threads.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errors/app_error.h"

namespace kovane::exports {

// The position of each value is its index in the name tables, so a new one goes at the same place
// in both.
enum class ExportPreset { Passthrough, Small, P1080, HighQuality, K4, AudioOnly, Gif, Prores4444 };
enum class ExportJobState { Running, Completed, Failed, Cancelled };

std::string_view wire_name(ExportPreset preset);
std::optional<ExportPreset> export_preset_from_wire(std::string_view name);
std::string_view wire_name(ExportJobState state);

// One export of this run, as the web user interface sees it.
struct ExportJob {
  std::string id;
  std::string recording_id;
  std::string output_path;
  ExportPreset preset = ExportPreset::Passthrough;
  ExportJobState state = ExportJobState::Running;
  double progress = 0;
  std::string started_at;
  std::optional<double> estimated_seconds_remaining;
  std::optional<AppError> error;
  std::optional<std::string> result_recording_id;
  std::vector<std::string> subtitle_paths;
  std::optional<std::string> warning;
};

}  // namespace kovane::exports
