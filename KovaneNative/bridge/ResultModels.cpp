// Writers of the result records: members in declaration order.
#include "bridge/ResultModels.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace kovane::native {
namespace {

// The value goes out as the text wireName gives for it, never as its number, so reordering an enum
// together with its table leaves the JSON unchanged.
template <class E>
Json wire(E value) {
  return Json(std::string(wireName(value)));
}

// "#RRGGBB" in upper-case hexadecimal.
std::string hexColour(const PixelSample& s) {
  // Exactly '#', six digits and the closing NUL. The channels are 8-bit, so each takes two digits
  // and nothing is cut off: 255, 128, 0 gives "#FF8000".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", s.red, s.green, s.blue);
  return buf;
}

}  // namespace

// nlohmann/json reads a brace list as an object when each element is a pair led by a string, and
// as an array otherwise. The writers here rely on that, so a stray third value in one pair would
// turn the whole record into an array.
Json toJson(const Rect& v) {
  return {{"x", v.x}, {"y", v.y}, {"width", v.width}, {"height", v.height}};
}

Json toJson(const SystemInfo& v) {
  return {{"os_version", v.osVersion},
          {"arch", v.arch},
          {"supports_screen_capture_kit", v.supportsScreenCaptureKit},
          {"supports_system_audio", v.supportsSystemAudio},
          {"supports_microphone_capture", v.supportsMicrophoneCapture},
          {"supports_screenshot_manager", v.supportsScreenshotManager},
          {"supports_hevc", v.supportsHevc},
          {"supports_prores", v.supportsProres}};
}

Json toJson(const LaunchAtLoginStatus& v) {
  return {{"enabled", v.enabled}, {"requires_approval", v.requiresApproval}};
}

// Each permission is written on its own, so one reply can hold "granted" for the screen and
// "not_determined" for the microphone.
Json toJson(const PermissionsResult& v) {
  return {{"screen_recording", wire(v.screenRecording)},
          {"microphone", wire(v.microphone)},
          {"camera", wire(v.camera)},
          {"input_monitoring", wire(v.inputMonitoring)}};
}

Json toJson(const PermissionStatusResult& v) {
  return {{"status", wire(v.status)}};
}

// The logical size, the pixel size and the scale factor go out as the caller filled them; none is
// worked out from the others here.
Json toJson(const DisplayInfo& v) {
  return {{"id", v.id},
          {"name", v.name},
          {"width", v.width},
          {"height", v.height},
          {"pixel_width", v.pixelWidth},
          {"pixel_height", v.pixelHeight},
          {"scale_factor", v.scaleFactor},
          {"refresh_rate", v.refreshRate},
          {"is_main", v.isMain},
          {"frame", toJson(v.frame)}};
}

// Text is passed on unaltered. By default nlohmann/json throws when it dumps a string that is not
// valid UTF-8, so titles and names must be valid before they reach this record.
Json toJson(const WindowInfo& v) {
  return {{"id", v.id},
          {"title", v.title},
          {"app_name", v.appName},
          {"bundle_id", v.bundleId},
          {"pid", v.pid},
          {"frame", toJson(v.frame)},
          {"display_id", v.displayId},
          {"scale_factor", v.scaleFactor},
          {"is_on_screen", v.isOnScreen}};
}

Json toJson(const DisplayAtPointerResult& v) {
  return {{"display_id", v.displayId}};
}

Json toJson(const ThumbnailResult& v) {
  return {{"jpeg_base64", v.jpegBase64}, {"width", v.width}, {"height", v.height}};
}

Json toJson(const AppIconResult& v) {
  return {{"png_base64", v.pngBase64}};
}

Json toJson(const CameraInfo& v) {
  return {{"id", v.id}, {"name", v.name}, {"model", v.model}, {"is_default", v.isDefault}, {"kind", wire(v.kind)}};
}

// The transport's word can differ from its enumerator: virtualDevice is written as "virtual".
Json toJson(const MicrophoneInfo& v) {
  return {{"id", v.id}, {"name", v.name}, {"is_default", v.isDefault}, {"transport", wire(v.transport)}};
}

Json toJson(const SelectAreaResult& v) {
  return {{"display_id", v.displayId}, {"rect", toJson(v.rect)}, {"action", wire(v.action)}};
}

Json toJson(const StartCaptureResult& v) {
  return {{"width", v.width}, {"height", v.height}, {"started", v.started}};
}

// The intervals are built by hand, since CameraTrackInterval has no writer of its own. Starting
// from an array makes a track with no hidden stretch answer [] and not null; one from 1.5 to 3
// adds an object with those two numbers under "start" and "end".
Json toJson(const CameraTrackResult& v) {
  Json hidden = Json::array();
  for (const auto& interval : v.hidden) hidden.push_back({{"start", interval.start}, {"end", interval.end}});
  return {{"screen_path", v.screenPath},
          {"camera_path", v.cameraPath},
          {"width", v.width},
          {"height", v.height},
          {"hidden", std::move(hidden)}};
}

// Built key by key because a brace list cannot leave a key out. The camera track is tested first
// to keep the member order; without one, the object starts at "output_path".
Json toJson(const StopCaptureResult& v) {
  Json out = Json::object();
  if (v.cameraTrack) out["camera_track"] = toJson(*v.cameraTrack);
  out["output_path"] = v.outputPath;
  out["duration_seconds"] = v.durationSeconds;
  out["width"] = v.width;
  out["height"] = v.height;
  out["fps"] = v.fps;
  out["codec"] = wire(v.codec);
  out["file_size"] = v.fileSize;
  out["has_system_audio"] = v.hasSystemAudio;
  out["has_microphone"] = v.hasMicrophone;
  out["frames_written"] = v.framesWritten;
  out["frames_dropped"] = v.framesDropped;
  return out;
}

// Unlike the optional members left out elsewhere, "session_id" is always present and is null when
// there is no session. Both branches are wrapped in Json because the conditional needs one common
// type.
Json toJson(const CaptureStatusResult& v) {
  return {{"state", wire(v.state)},
          {"session_id", v.sessionId ? Json(*v.sessionId) : Json(nullptr)},
          {"elapsed_seconds", v.elapsedSeconds}};
}

Json toJson(const ScreenshotResult& v) {
  return {{"output_path", v.outputPath}, {"width", v.width}, {"height", v.height}, {"file_size", v.fileSize}};
}

// With no path the answer is an empty object. Json::object() matters here: a default Json is null
// and would stay null if no key were added.
Json toJson(const SaveFileAsResult& v) {
  Json out = Json::object();
  if (v.path) out["path"] = *v.path;
  return out;
}

// The codec is free text here, so it skips wire() and can name formats that VideoCodec does not
// list.
Json toJson(const ProbeMediaResult& v) {
  return {{"duration_seconds", v.durationSeconds},
          {"width", v.width},
          {"height", v.height},
          {"fps", v.fps},
          {"codec", v.codec},
          {"file_size", v.fileSize},
          {"has_audio", v.hasAudio},
          {"playable", v.playable}};
}

Json toJson(const MediaDurationResult& v) {
  return {{"duration_seconds", v.durationSeconds}};
}

Json toJson(const ImageSizeResult& v) {
  return {{"width", v.width}, {"height", v.height}};
}

Json toJson(const FileThumbnailResult& v) {
  return {{"output_path", v.outputPath}, {"width", v.width}, {"height", v.height}};
}

Json toJson(const MergeAudioResult& v) {
  return {{"path", v.path}};
}

// The levels convert straight to a JSON array, in order. nlohmann/json dumps NaN and infinity as
// null, so a level must be finite to arrive as a number.
Json toJson(const AudioLevelsResult& v) {
  return {{"window_seconds", v.windowSeconds}, {"levels_db", v.levelsDb}};
}

Json toJson(const ReadTextResult& v) {
  return {{"text", v.text}, {"lines", v.lines}};
}

Json toJson(const ScreenDeviceInfo& v) {
  return {{"id", v.id}, {"name", v.name}, {"kind", wire(v.kind)}, {"width", v.width}, {"height", v.height}};
}

// The device list goes through the vector overload in the header, so with no devices the reply
// still carries [] beside the status and guidance.
Json toJson(const ScreenDeviceList& v) {
  return {{"devices", toJson(v.devices)}, {"status", wire(v.status)}, {"guidance", v.guidance}};
}

Json toJson(const MicrophoneMuteResult& v) {
  return {{"muted", v.muted}};
}

Json toJson(const SystemAudioResult& v) {
  return {{"enabled", v.enabled}};
}

Json toJson(const DrawingState& v) {
  return {{"active", v.active}};
}

Json toJson(const CameraOverlayVisibility& v) {
  return {{"visible", v.visible}};
}

Json toJson(const CameraPreviewFrame& v) {
  return {{"jpeg_base64", v.jpegBase64}, {"width", v.width}, {"height", v.height}};
}

Json toJson(const CameraBlurFrameResult& v) {
  return {{"png_base64", v.pngBase64}, {"width", v.width}, {"height", v.height}};
}

// The hex text is made from the same three channels while writing, so it cannot disagree with
// them. "contrast" sits beside "colour", not inside it, and is left out when absent.
Json toJson(const PickedColour& v) {
  Json out = Json::object();
  out["colour"] = {{"x", v.colour.x},         {"y", v.colour.y},       {"red", v.colour.red},
                   {"green", v.colour.green}, {"blue", v.colour.blue}, {"hex", hexColour(v.colour)}};
  if (v.contrast) out["contrast"] = *v.contrast;
  return out;
}

Json toJson(const ScreenshotCountdownResult& v) {
  return {{"completed", v.completed}};
}

// Each language's status is already text and is copied as it stands. The single pair makes an
// object, which "default_id" can then be added to.
Json toJson(const CaptionLanguagesResult& v) {
  Json languages = Json::array();
  for (const auto& l : v.languages) languages.push_back({{"id", l.id}, {"name", l.name}, {"status", l.status}});
  Json out = {{"languages", std::move(languages)}};
  if (v.defaultId) out["default_id"] = *v.defaultId;
  return out;
}

// Only start, end and text are taken from each segment; another member of ExportCaptionSegment
// reaches the reply only once a key is added here.
Json toJson(const TranscriptResult& v) {
  Json segments = Json::array();
  for (const auto& s : v.segments) segments.push_back({{"start", s.start}, {"end", s.end}, {"text", s.text}});
  return {{"language", v.language}, {"engine", v.engine}, {"segments", std::move(segments)}};
}

}  // namespace kovane::native
