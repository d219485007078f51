#pragma once

// The requests of the export commands as the page sends them: one recording with its edit
// document, or a project's clips. Reading refuses a request with the JSON reader's message
// before any check runs.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "video/edits_json.h"

namespace kovane::exports {

// The argument "request" of "start_export" and "export_frame".
struct ExportRequest {
  std::string recording_id;
  ExportPreset preset = ExportPreset::P1080;
  settings::ContainerFormat container = settings::ContainerFormat::Mp4;
  bool mute = false;
  std::optional<double> trim_start_seconds;
  std::optional<double> trim_end_seconds;
  video::VideoEdits edits;
  std::optional<double> target_size_mb;
  video::SubtitleFiles subtitles;
  std::optional<std::string> output_path;
  bool operator==(const ExportRequest&) const = default;
};

// The argument "request" of "start_project_export" and "export_project_frame".
struct ProjectExportRequest {
  std::string project_id;
  settings::ContainerFormat container = settings::ContainerFormat::Mp4;
  ExportPreset preset = ExportPreset::P1080;
  std::optional<double> target_size_mb;
  std::vector<video::ExportClip> clips;
  std::optional<video::MusicTrack> music;
  video::SubtitleFiles subtitles;
  bool operator==(const ProjectExportRequest&) const = default;
};

std::expected<ExportRequest, std::string> parse_export_request_value(const nlohmann::json& value);
std::expected<ProjectExportRequest, std::string> parse_project_export_request_value(const nlohmann::json& value);

}  // namespace kovane::exports
