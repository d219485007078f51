/*
 * Carries the arguments of native methods as typed records and turns them into JSON. A caller
 * fills one of the structs, to_params picks the writer by the struct's type, and the returned
 * object is sent with the method. Plain members hold a value from the start and so have no way to
 * be absent, while those in std::optional start empty. Enum members stay typed until wire_text
 * gives their text. The result is nlohmann::json, which sorts its keys, so the order of members
 * here does not set the order of keys sent.
 */
#pragma once

// The parameter records the host sends with native methods, and their writers. A member that is
// none is left out of the object; the native side reads an absent key and a null alike. Nested
// documents that other subsystems write (edits, effects, camera overlay, size target) travel as
// the JSON values those subsystems produce.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/native/sources.h"
#include "platform/native/system.h"

namespace kovane::native {

enum class ContainerFormat { Mp4, Mov };
enum class VideoCodec { H264, Hevc, Prores422 };
enum class ImageFormat { Png, Jpeg, Heic };
enum class ExportPreset { Passthrough, Small, P1080, HighQuality, K4, AudioOnly, Gif, Prores4444 };
enum class AspectRatioOption { Free, Ratio16x9, Ratio4x3, Ratio1x1, Ratio9x16 };
enum class SelectionPurpose { Record, Screenshot };
enum class ToolbarRecordingState { Recording, Paused };

// One overload for each enum above, picked by argument type. Scoped enums do not convert into one
// another, so a value cannot end up with another enum's text. A new enumerator needs its text in
// the matching overload.
std::string_view wire_text(ContainerFormat value);
std::string_view wire_text(VideoCodec value);
std::string_view wire_text(ImageFormat value);
std::string_view wire_text(ExportPreset value);
std::string_view wire_text(AspectRatioOption value);
std::string_view wire_text(SelectionPurpose value);
std::string_view wire_text(ToolbarRecordingState value);

struct VideoSettings {
  // Width, height and fps have no empty state: a caller that forgets one leaves it at 0, which is
  // just the starting value. The bit rate and keyframe interval can stay unset.
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  VideoCodec codec = VideoCodec::H264;
  std::optional<std::int64_t> bitrate;
  std::optional<double> keyframe_interval_seconds;
};

struct AudioSettings {
  bool system_audio = false;
  bool microphone = false;
  // Not tied to the microphone flag by the type: an id can be set while microphone is false, so
  // the caller keeps the two in agreement.
  std::optional<std::string> microphone_id;
  std::optional<bool> voice_processing;
};

// The paths travel as a pair. Holders wrap the whole struct in one optional, so a track is either
// absent or has both members.
struct CameraTrackPaths {
  std::string screen_path;
  std::string camera_path;
};

struct StartCaptureParams {
  std::string session_id;
  std::string output_path;
  std::optional<std::string> cursor_track_path;
  std::optional<std::string> keystroke_track_path;
  std::optional<CameraTrackPaths> camera_track;
  std::optional<bool> hide_menu_bar;
  ContainerFormat container = ContainerFormat::Mp4;
  CaptureSource source;
  VideoSettings video;
  AudioSettings audio;
  std::optional<bool> show_cursor;   // "cursor": {"show_cursor"}
  std::optional<bool> show_toolbar;  // "toolbar": {"show", "compact"}
  std::optional<bool> compact_toolbar;
  // Ready-made JSON. An empty optional and an optional that holds a JSON null are different states
  // on this side, so test has_value() before looking inside.
  std::optional<nlohmann::json> camera;   // the camera overlay settings object
  std::optional<nlohmann::json> effects;  // the recording effects object
};

struct DisplayThumbnailParams {
  // Same type as Display::id, so an id from enumerate_displays fits without conversion.
  std::uint32_t display_id = 0;
  std::optional<std::int64_t> max_width;
};

struct WindowThumbnailParams {
  // Same type as CaptureWindow::id, so an id from enumerate_windows fits without conversion.
  std::uint32_t window_id = 0;
  std::optional<std::int64_t> max_width;
};

struct AppIconParams {
  std::string bundle_id;
  std::optional<std::int64_t> size;
};

struct SelectAreaParams {
  std::optional<AspectRatioOption> aspect_ratio;
  std::optional<SelectionPurpose> purpose;
  std::optional<bool> live;
  std::optional<bool> magnifier;
};

// Names just what to capture. The output path and image format come later, in
// FinishScrollCaptureParams, so they need not be known at the start.
struct StartScrollCaptureParams {
  CaptureSource source;
  std::optional<bool> show_cursor;
};

struct FinishScrollCaptureParams {
  std::string output_path;
  ImageFormat format = ImageFormat::Png;
};

struct ShowCapturePreviewParams {
  std::string path;
  std::string caption;
  std::optional<std::string> screenshot_id;
};

struct PinImageParams {
  std::string path;
  std::optional<double> scale;
};

struct UpdateToolbarParams {
  ToolbarRecordingState state = ToolbarRecordingState::Recording;
  bool microphone_enabled = false;
  // Three states each: true, false, or not stated. The microphone flag above has two, so every
  // update has to carry its current value.
  std::optional<bool> camera_enabled;
  std::optional<bool> camera_visible;
};

struct SaveFileAsParams {
  std::string path;
  std::optional<std::string> suggested_name;
};

struct CopyImageParams {
  std::string path;
  std::optional<bool> include_file_url;
};

struct ReadTextParams {
  std::string path;
  // No list and an empty list are distinct here; leave the optional unset when the caller has no
  // preference.
  std::optional<std::vector<std::string>> languages;
};

struct TakeScreenshotParams {
  CaptureSource source;
  std::string output_path;
  ImageFormat format = ImageFormat::Png;
  std::optional<bool> show_cursor;
  std::optional<bool> live;
};

struct ExportVideoParams {
  std::optional<nlohmann::json> target;  // the size-target plan object
  std::optional<CameraTrackPaths> camera_track;
  std::optional<std::string> cursor_track_path;
  std::string job_id;
  std::string input_path;
  std::string output_path;
  ContainerFormat container = ContainerFormat::Mp4;
  ExportPreset preset = ExportPreset::Passthrough;
  // Either end can be set without the other. Nothing in the record checks that the start lies
  // before the end, so that is up to the caller.
  std::optional<double> trim_start_seconds;
  std::optional<double> trim_end_seconds;
  std::optional<bool> mute;
  std::optional<nlohmann::json> edits;  // the edit document as the native layer reads it
  std::optional<std::int64_t> gif_fps;
  std::optional<std::int64_t> gif_max_width;
};

// CaptureSource has a writer of its own because it is also a nested member of the capture, scroll
// capture and screenshot records.
nlohmann::json to_params(const CaptureSource& value);
nlohmann::json to_params(const StartCaptureParams& value);
nlohmann::json to_params(const DisplayThumbnailParams& value);
nlohmann::json to_params(const WindowThumbnailParams& value);
nlohmann::json to_params(const AppIconParams& value);
nlohmann::json to_params(const SelectAreaParams& value);
nlohmann::json to_params(const StartScrollCaptureParams& value);
nlohmann::json to_params(const FinishScrollCaptureParams& value);
nlohmann::json to_params(const ShowCapturePreviewParams& value);
nlohmann::json to_params(const PinImageParams& value);
nlohmann::json to_params(const UpdateToolbarParams& value);
nlohmann::json to_params(const SaveFileAsParams& value);
nlohmann::json to_params(const CopyImageParams& value);
nlohmann::json to_params(const ReadTextParams& value);
nlohmann::json to_params(const TakeScreenshotParams& value);
nlohmann::json to_params(const ExportVideoParams& value);

// The one-key records: {"path"}, {"job_id"}, {"png_base64"}, {"text"}.
nlohmann::json path_params(std::string path);
nlohmann::json job_params(std::string job_id);
nlohmann::json png_params(std::string png_base64);
nlohmann::json text_params(std::string text);

}  // namespace kovane::native
