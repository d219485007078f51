#pragma once

// Readers of the edit document and of its members, for the two places JSON reaches the model: a
// JSON value (a command argument) and the buffered copy inside a project clip or a stored style
// preset. A reading error is the message of the first fault; nothing partly read is returned.
// Reading checks form only: ranges are the checks' business (edit_checks, member_checks).

#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "export/export_job.h"
#include "settings/enums.h"
#include "video/edits.h"

namespace kovane::video {

template <class T>
using Reading = std::expected<T, std::string>;

Reading<VideoEdits> parse_video_edits_value(const nlohmann::json& value);
Reading<VideoEdits> parse_video_edits_buffered(const nlohmann::json& content);

Reading<std::vector<TitleOverlay>> parse_titles_value(const nlohmann::json& value);
Reading<std::vector<ZoomSegment>> parse_zooms_value(const nlohmann::json& value);
Reading<std::vector<VideoRegion>> parse_regions_value(const nlohmann::json& value);

// Null gives none.
Reading<std::optional<FrameStyle>> parse_frame_style_value(const nlohmann::json& value);
Reading<std::optional<CursorStyle>> parse_cursor_style_value(const nlohmann::json& value);
// The caller handles null.
Reading<FrameStyle> parse_frame_style_buffered(const nlohmann::json& content);
Reading<CursorStyle> parse_cursor_style_buffered(const nlohmann::json& content);
Reading<FrameBackground> parse_frame_background_value(const nlohmann::json& value);
Reading<FrameBackground> parse_frame_background_buffered(const nlohmann::json& content);

// Null gives none.
Reading<std::optional<MusicTrack>> parse_music_track_value(const nlohmann::json& value);
Reading<CaptionStyle> deserialize_caption_style(const nlohmann::json& value);
Reading<std::vector<CaptionSegment>> deserialize_caption_segments(const nlohmann::json& value);
Reading<BackgroundBlur> deserialize_background_blur(const nlohmann::json& value);

// One entry of a project export: a recording with its trims, mute and edits, or a still.
struct ExportClipRecording {
  std::string recording_id;
  std::optional<double> trim_start_seconds;
  std::optional<double> trim_end_seconds;
  bool mute = false;
  VideoEdits edits;
  bool operator==(const ExportClipRecording&) const = default;
};
struct ExportClipImage {
  std::string path;  // unchanged; the export checks it
  double duration = 0;
  FrameImageFit fit = FrameImageFit::Fill;
  bool operator==(const ExportClipImage&) const = default;
};
using ExportClip = std::variant<ExportClipRecording, ExportClipImage>;

struct SubtitleFiles {
  bool srt = false;
  bool vtt = false;
  bool operator==(const SubtitleFiles&) const = default;
};

// The two choices a style preset carries beside its frame and cursor.
struct ZoomChoice {
  bool less_motion = false;
  bool operator==(const ZoomChoice&) const = default;
};
struct ExportChoice {
  exports::ExportPreset preset = exports::ExportPreset::P1080;
  settings::ContainerFormat container = settings::ContainerFormat::Mp4;
  std::optional<double> target_size_mb;
  bool operator==(const ExportChoice&) const = default;
};

Reading<std::vector<ExportClip>> parse_export_clips_value(const nlohmann::json& value);
Reading<ExportClip> parse_export_clip(const nlohmann::json& value);
Reading<SubtitleFiles> parse_subtitle_files_value(const nlohmann::json& value);
Reading<exports::ExportPreset> parse_export_preset_value(const nlohmann::json& value);
// "unknown variant `{}`, expected one of ..." for another name.
Reading<exports::ExportPreset> export_preset_from_name(std::string_view name);
Reading<settings::ContainerFormat> parse_container_value(const nlohmann::json& value);
Reading<ZoomChoice> parse_zoom_choice_value(const nlohmann::json& value);
Reading<ExportChoice> parse_export_choice_value(const nlohmann::json& value);
// A still's fit from the buffered copy: "fill" or "fit", or an object whose single key names one.
Reading<FrameImageFit> buffered_image_fit(const nlohmann::json& content);

}  // namespace kovane::video
