#include "platform/native/requests.h"

#include <array>

namespace kovane::native {
namespace {

template <class E, std::size_t N>
std::string_view text_of(E value, const std::array<std::string_view, N>& texts) {
  return texts[static_cast<std::size_t>(value)];
}

// Sets `key` only when the value is present.
template <class T>
void put(nlohmann::json& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[std::string(key)] = *value;
}

void put(nlohmann::json& object, std::string_view key, const std::optional<CameraTrackPaths>& value) {
  if (value) object[std::string(key)] = {{"screen_path", value->screen_path}, {"camera_path", value->camera_path}};
}

nlohmann::json rect_params(const Rect& rect) {
  return {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

}  // namespace

std::string_view wire_text(ContainerFormat v) {
  return text_of(v, std::array<std::string_view, 2>{"mp4", "mov"});
}
std::string_view wire_text(VideoCodec v) {
  return text_of(v, std::array<std::string_view, 3>{"h264", "hevc", "prores422"});
}
std::string_view wire_text(ImageFormat v) {
  return text_of(v, std::array<std::string_view, 3>{"png", "jpeg", "heic"});
}
std::string_view wire_text(ExportPreset v) {
  return text_of(v, std::array<std::string_view, 8>{"passthrough", "small", "1080p", "high_quality", "4k", "audio_only",
                                                    "gif", "prores4444"});
}
std::string_view wire_text(AspectRatioOption v) {
  return text_of(v, std::array<std::string_view, 5>{"free", "16:9", "4:3", "1:1", "9:16"});
}
std::string_view wire_text(SelectionPurpose v) {
  return text_of(v, std::array<std::string_view, 2>{"record", "screenshot"});
}
std::string_view wire_text(ToolbarRecordingState v) {
  return text_of(v, std::array<std::string_view, 2>{"recording", "paused"});
}

nlohmann::json to_params(const CaptureSource& v) {
  switch (v.type) {
    case CaptureSource::Type::Display: return {{"type", "display"}, {"display_id", v.display_id}};
    case CaptureSource::Type::Window: return {{"type", "window"}, {"window_id", v.window_id}};
    case CaptureSource::Type::Area:
      return {{"type", "area"}, {"display_id", v.display_id}, {"rect", rect_params(v.rect)}};
    case CaptureSource::Type::Camera: {
      nlohmann::json out = {{"type", "camera"}};
      put(out, "camera_id", v.camera_id);
      return out;
    }
    case CaptureSource::Type::Device: return {{"type", "device"}, {"device_id", v.device_id}};
  }
  return nullptr;
}

nlohmann::json to_params(const StartCaptureParams& v) {
  nlohmann::json video = {
      {"width", v.video.width}, {"height", v.video.height}, {"fps", v.video.fps}, {"codec", wire_text(v.video.codec)}};
  put(video, "bitrate", v.video.bitrate);
  put(video, "keyframe_interval_seconds", v.video.keyframe_interval_seconds);
  nlohmann::json audio = {{"system_audio", v.audio.system_audio}, {"microphone", v.audio.microphone}};
  put(audio, "microphone_id", v.audio.microphone_id);
  put(audio, "voice_processing", v.audio.voice_processing);

  nlohmann::json out = {{"session_id", v.session_id},          {"output_path", v.output_path},
                        {"container", wire_text(v.container)}, {"source", to_params(v.source)},
                        {"video", std::move(video)},           {"audio", std::move(audio)}};
  put(out, "cursor_track_path", v.cursor_track_path);
  put(out, "keystroke_track_path", v.keystroke_track_path);
  put(out, "camera_track", v.camera_track);
  put(out, "hide_menu_bar", v.hide_menu_bar);
  if (v.show_cursor) out["cursor"] = {{"show_cursor", *v.show_cursor}};
  if (v.show_toolbar) {
    out["toolbar"] = {{"show", *v.show_toolbar}};
    put(out["toolbar"], "compact", v.compact_toolbar);
  }
  put(out, "camera", v.camera);
  put(out, "effects", v.effects);
  return out;
}

nlohmann::json to_params(const DisplayThumbnailParams& v) {
  nlohmann::json out = {{"display_id", v.display_id}};
  put(out, "max_width", v.max_width);
  return out;
}

nlohmann::json to_params(const WindowThumbnailParams& v) {
  nlohmann::json out = {{"window_id", v.window_id}};
  put(out, "max_width", v.max_width);
  return out;
}

nlohmann::json to_params(const AppIconParams& v) {
  nlohmann::json out = {{"bundle_id", v.bundle_id}};
  put(out, "size", v.size);
  return out;
}

nlohmann::json to_params(const SelectAreaParams& v) {
  nlohmann::json out = nlohmann::json::object();
  if (v.aspect_ratio) out["aspect_ratio"] = wire_text(*v.aspect_ratio);
  if (v.purpose) out["purpose"] = wire_text(*v.purpose);
  put(out, "live", v.live);
  put(out, "magnifier", v.magnifier);
  return out;
}

nlohmann::json to_params(const StartScrollCaptureParams& v) {
  nlohmann::json out = {{"source", to_params(v.source)}};
  put(out, "show_cursor", v.show_cursor);
  return out;
}

nlohmann::json to_params(const FinishScrollCaptureParams& v) {
  return {{"output_path", v.output_path}, {"format", wire_text(v.format)}};
}

nlohmann::json to_params(const ShowCapturePreviewParams& v) {
  nlohmann::json out = {{"path", v.path}, {"caption", v.caption}};
  put(out, "screenshot_id", v.screenshot_id);
  return out;
}

nlohmann::json to_params(const PinImageParams& v) {
  nlohmann::json out = {{"path", v.path}};
  put(out, "scale", v.scale);
  return out;
}

nlohmann::json to_params(const UpdateToolbarParams& v) {
  nlohmann::json out = {{"state", wire_text(v.state)}, {"microphone_enabled", v.microphone_enabled}};
  put(out, "camera_enabled", v.camera_enabled);
  put(out, "camera_visible", v.camera_visible);
  return out;
}

nlohmann::json to_params(const SaveFileAsParams& v) {
  nlohmann::json out = {{"path", v.path}};
  put(out, "suggested_name", v.suggested_name);
  return out;
}

nlohmann::json to_params(const CopyImageParams& v) {
  nlohmann::json out = {{"path", v.path}};
  put(out, "include_file_url", v.include_file_url);
  return out;
}

nlohmann::json to_params(const ReadTextParams& v) {
  nlohmann::json out = {{"path", v.path}};
  put(out, "languages", v.languages);
  return out;
}

nlohmann::json to_params(const TakeScreenshotParams& v) {
  nlohmann::json out = {
      {"source", to_params(v.source)}, {"output_path", v.output_path}, {"format", wire_text(v.format)}};
  put(out, "show_cursor", v.show_cursor);
  put(out, "live", v.live);
  return out;
}

nlohmann::json to_params(const ExportVideoParams& v) {
  nlohmann::json out = {{"job_id", v.job_id},
                        {"input_path", v.input_path},
                        {"output_path", v.output_path},
                        {"container", wire_text(v.container)},
                        {"preset", wire_text(v.preset)}};
  put(out, "target", v.target);
  put(out, "camera_track", v.camera_track);
  put(out, "cursor_track_path", v.cursor_track_path);
  // The trims and the mute switch are always written, a trim that is not given as null.
  out["trim_start_seconds"] = v.trim_start_seconds ? nlohmann::json(*v.trim_start_seconds) : nlohmann::json(nullptr);
  out["trim_end_seconds"] = v.trim_end_seconds ? nlohmann::json(*v.trim_end_seconds) : nlohmann::json(nullptr);
  out["mute"] = v.mute.value_or(false);
  put(out, "edits", v.edits);
  put(out, "gif_fps", v.gif_fps);
  put(out, "gif_max_width", v.gif_max_width);
  return out;
}

nlohmann::json path_params(std::string path) {
  return {{"path", std::move(path)}};
}
nlohmann::json job_params(std::string job_id) {
  return {{"job_id", std::move(job_id)}};
}
nlohmann::json png_params(std::string png_base64) {
  return {{"png_base64", std::move(png_base64)}};
}
nlohmann::json text_params(std::string text) {
  return {{"text", std::move(text)}};
}

}  // namespace kovane::native
