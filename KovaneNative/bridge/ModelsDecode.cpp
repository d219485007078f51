// Key order of each request record; the first fault in this order is the one reported.
#include "bridge/Models.h"
#include "bridge/RecordFields.h"

namespace kovane::native {

// Compares only what the chosen variant uses, so two display sources with displayId 1 are equal
// even if their windowId values are 5 and 9. A new variant needs its own case, or two equal
// sources of it would end at the final return and count as different.
bool operator==(const CaptureSource& a, const CaptureSource& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case CaptureSource::Type::display: return a.displayId == b.displayId;
    case CaptureSource::Type::window: return a.windowId == b.windowId;
    case CaptureSource::Type::area: return a.displayId == b.displayId && a.rect == b.rect;
    // Two sources that both lack a camera id are equal, while one with an id and one without are
    // not, as std::optional compares presence before value.
    case CaptureSource::Type::camera: return a.cameraId == b.cameraId;
    case CaptureSource::Type::device: return a.deviceId == b.deviceId;
  }
  return false;
}

// key ties a wire name to a member pointer, so the member's type goes with the name, and renaming
// the member leaves the wire name alone. If both x and width are faulty, x is reported.
void decodeFields(ParamReader& r, Rect& out) {
  readFields(r, out, key("x", &Rect::x), key("y", &Rect::y), key("width", &Rect::width), key("height", &Rect::height));
}

// Shared by the camera members of StartCaptureParams, EnableCameraOverlayParams and
// CameraBubbleParams, so a key added here is read in all three requests.
void decodeFields(ParamReader& r, CameraOverlaySettings& out) {
  readFields(r, out, key("camera_id", &CameraOverlaySettings::cameraId), key("mirror", &CameraOverlaySettings::mirror),
             key("position", &CameraOverlaySettings::position), key("shape", &CameraOverlaySettings::shape),
             key("size", &CameraOverlaySettings::size));
}

// quality is the one field among these decoders listed with keyOr instead of key; keep that
// difference when editing the list.
void decodeFields(ParamReader& r, ExportBackgroundBlur& out) {
  readFields(r, out, key("strength", &ExportBackgroundBlur::strength),
             keyOr("quality", &ExportBackgroundBlur::quality));
}

// Reads in two steps: type first, then only the keys of that variant. With type "window" it asks
// for window_id and never for display_id or rect, so those members stay as they were in out.
void decodeFields(ParamReader& r, CaptureSource& out) {
  std::string type;
  r.field("type", type);
  // A failed read must not go on to the lookup, where a name that was never filled in would be
  // treated as an unknown type and hide the real fault.
  if (!r.ok()) return;
  auto kind = enumFromWire<CaptureSource::Type>(type);
  // type is read as text rather than directly as the enumeration so that the message can quote it:
  // "screen" gives Unknown source type 'screen'.
  if (!kind) return r.refuse("type", "Unknown source type '" + type + "'");
  // Set before the variant's keys are read, so a later fault leaves a record with its type changed
  // but its other members incomplete; use out only while r.ok() holds.
  out.type = *kind;
  switch (out.type) {
    case CaptureSource::Type::display: readFields(r, out, key("display_id", &CaptureSource::displayId)); break;
    case CaptureSource::Type::window: readFields(r, out, key("window_id", &CaptureSource::windowId)); break;
    case CaptureSource::Type::area:
      // The display is read before the rectangle, so a fault in display_id is reported ahead of
      // one in rect.
      readFields(r, out, key("display_id", &CaptureSource::displayId), key("rect", &CaptureSource::rect));
      break;
    case CaptureSource::Type::camera: readFields(r, out, key("camera_id", &CaptureSource::cameraId)); break;
    case CaptureSource::Type::device: readFields(r, out, key("device_id", &CaptureSource::deviceId)); break;
  }
}

// The three numbers come before the codec, so a bad fps is reported even when the codec name is
// unknown as well. The two optional members come last.
void decodeFields(ParamReader& r, VideoSettings& out) {
  readFields(r, out, key("width", &VideoSettings::width), key("height", &VideoSettings::height),
             key("fps", &VideoSettings::fps), key("codec", &VideoSettings::codec),
             key("bitrate", &VideoSettings::bitrate),
             key("keyframe_interval_seconds", &VideoSettings::keyframeIntervalSeconds));
}

void decodeFields(ParamReader& r, AudioSettings& out) {
  readFields(r, out, key("system_audio", &AudioSettings::systemAudio), key("microphone", &AudioSettings::microphone),
             key("microphone_id", &AudioSettings::microphoneId),
             key("voice_processing", &AudioSettings::voiceProcessing));
}

void decodeFields(ParamReader& r, CursorSettings& out) {
  readFields(r, out, key("show_cursor", &CursorSettings::showCursor));
}

void decodeFields(ParamReader& r, ToolbarSettings& out) {
  readFields(r, out, key("show", &ToolbarSettings::show), key("compact", &ToolbarSettings::compact));
}

void decodeFields(ParamReader& r, CameraTrackPaths& out) {
  readFields(r, out, key("screen_path", &CameraTrackPaths::screenPath),
             key("camera_path", &CameraTrackPaths::cameraPath));
}

// No key depends on another: magnifier_zoom is read even when magnifier is false, and
// keystrokes_all_keys even when keystrokes is false, so a fault in either still counts.
void decodeFields(ParamReader& r, RecordingEffectsSettings& out) {
  readFields(r, out, key("cursor_highlight", &RecordingEffectsSettings::cursorHighlight),
             key("click_effects", &RecordingEffectsSettings::clickEffects),
             key("magnifier", &RecordingEffectsSettings::magnifier),
             key("magnifier_zoom", &RecordingEffectsSettings::magnifierZoom),
             key("keystrokes", &RecordingEffectsSettings::keystrokes),
             key("keystrokes_all_keys", &RecordingEffectsSettings::keystrokesAllKeys));
}

// A nested record takes its place in this order as a whole. A bad container is therefore reported
// ahead of an unknown source type, and a bad rect inside source ahead of a bad width inside video.
void decodeFields(ParamReader& r, StartCaptureParams& out) {
  readFields(
      r, out, key("session_id", &StartCaptureParams::sessionId), key("output_path", &StartCaptureParams::outputPath),
      key("cursor_track_path", &StartCaptureParams::cursorTrackPath),
      key("keystroke_track_path", &StartCaptureParams::keystrokeTrackPath),
      key("camera_track", &StartCaptureParams::cameraTrack), key("hide_menu_bar", &StartCaptureParams::hideMenuBar),
      key("container", &StartCaptureParams::container), key("source", &StartCaptureParams::source),
      key("video", &StartCaptureParams::video), key("audio", &StartCaptureParams::audio),
      key("cursor", &StartCaptureParams::cursor), key("toolbar", &StartCaptureParams::toolbar),
      key("camera", &StartCaptureParams::camera), key("effects", &StartCaptureParams::effects));
}

void decodeFields(ParamReader& r, SetMicrophoneMutedParams& out) {
  readFields(r, out, key("muted", &SetMicrophoneMutedParams::muted));
}

void decodeFields(ParamReader& r, EnableMicrophoneParams& out) {
  readFields(r, out, key("microphone_id", &EnableMicrophoneParams::microphoneId),
             key("voice_processing", &EnableMicrophoneParams::voiceProcessing));
}

void decodeFields(ParamReader& r, SetSystemAudioParams& out) {
  readFields(r, out, key("enabled", &SetSystemAudioParams::enabled));
}

void decodeFields(ParamReader& r, SetDrawingParams& out) {
  readFields(r, out, key("active", &SetDrawingParams::active));
}

void decodeFields(ParamReader& r, EnableCameraOverlayParams& out) {
  readFields(r, out, key("camera", &EnableCameraOverlayParams::camera));
}

void decodeFields(ParamReader& r, SetCameraOverlayVisibleParams& out) {
  readFields(r, out, key("visible", &SetCameraOverlayVisibleParams::visible));
}

// Uses camera_id and mirror like the overlay settings, but lists them itself at the top level, so
// a change to those keys there does not reach this request.
void decodeFields(ParamReader& r, CameraPreviewParams& out) {
  readFields(r, out, key("camera_id", &CameraPreviewParams::cameraId), key("mirror", &CameraPreviewParams::mirror),
             key("max_width", &CameraPreviewParams::maxWidth));
}

void decodeFields(ParamReader& r, MicrophoneMonitorParams& out) {
  readFields(r, out, key("microphone_id", &MicrophoneMonitorParams::microphoneId),
             key("voice_processing", &MicrophoneMonitorParams::voiceProcessing));
}

// The keys are read independently: camera settings sent with visible false are still decoded, and
// a fault in them still counts.
void decodeFields(ParamReader& r, CameraBubbleParams& out) {
  readFields(r, out, key("visible", &CameraBubbleParams::visible), key("camera", &CameraBubbleParams::camera));
}

void decodeFields(ParamReader& r, CameraBlurFrameParams& out) {
  readFields(r, out, key("camera_path", &CameraBlurFrameParams::cameraPath),
             key("at_seconds", &CameraBlurFrameParams::atSeconds), key("blur", &CameraBlurFrameParams::blur),
             key("max_width", &CameraBlurFrameParams::maxWidth));
}

void decodeFields(ParamReader& r, PermissionKindParams& out) {
  readFields(r, out, key("kind", &PermissionKindParams::kind));
}

void decodeFields(ParamReader& r, DisplayThumbnailParams& out) {
  readFields(r, out, key("display_id", &DisplayThumbnailParams::displayId),
             key("max_width", &DisplayThumbnailParams::maxWidth));
}

void decodeFields(ParamReader& r, WindowThumbnailParams& out) {
  readFields(r, out, key("window_id", &WindowThumbnailParams::windowId),
             key("max_width", &WindowThumbnailParams::maxWidth));
}

void decodeFields(ParamReader& r, AppIconParams& out) {
  readFields(r, out, key("bundle_id", &AppIconParams::bundleId), key("size", &AppIconParams::size));
}

// All four members are optional, so an empty object leaves them all unset. An aspect_ratio of
// "16:9" becomes ratio16x9; "free" is a value of its own and differs from leaving the key out.
void decodeFields(ParamReader& r, SelectAreaParams& out) {
  readFields(r, out, key("aspect_ratio", &SelectAreaParams::aspectRatio), key("purpose", &SelectAreaParams::purpose),
             key("live", &SelectAreaParams::live), key("magnifier", &SelectAreaParams::magnifier));
}

// The CaptureSource overload knows all five source types and is not told which request it serves,
// so a limit to some of them has to be applied after decoding.
void decodeFields(ParamReader& r, StartScrollCaptureParams& out) {
  readFields(r, out, key("source", &StartScrollCaptureParams::source),
             key("show_cursor", &StartScrollCaptureParams::showCursor));
}

void decodeFields(ParamReader& r, FinishScrollCaptureParams& out) {
  readFields(r, out, key("output_path", &FinishScrollCaptureParams::outputPath),
             key("format", &FinishScrollCaptureParams::format));
}

void decodeFields(ParamReader& r, ShowCapturePreviewParams& out) {
  readFields(r, out, key("path", &ShowCapturePreviewParams::path), key("caption", &ShowCapturePreviewParams::caption),
             key("screenshot_id", &ShowCapturePreviewParams::screenshotId));
}

void decodeFields(ParamReader& r, PinImageParams& out) {
  readFields(r, out, key("path", &PinImageParams::path), key("scale", &PinImageParams::scale));
}

// state goes through the ToolbarRecordingState names "recording" and "paused", while
// CapturePanelState reads a key of the same name as free text.
void decodeFields(ParamReader& r, UpdateToolbarParams& out) {
  readFields(r, out, key("state", &UpdateToolbarParams::state),
             key("microphone_enabled", &UpdateToolbarParams::microphoneEnabled),
             key("camera_enabled", &UpdateToolbarParams::cameraEnabled),
             key("camera_visible", &UpdateToolbarParams::cameraVisible));
}

void decodeFields(ParamReader& r, ScreenshotCountdownParams& out) {
  readFields(r, out, key("seconds", &ScreenshotCountdownParams::seconds),
             key("display_id", &ScreenshotCountdownParams::displayId));
}

void decodeFields(ParamReader& r, DesktopIconsParams& out) {
  readFields(r, out, key("hidden", &DesktopIconsParams::hidden));
}

// This order differs from the struct, where fontSize stands second. With both mode and font_size
// faulty, mode is reported; reordering the list to match the struct would change that to
// font_size.
void decodeFields(ParamReader& r, TeleprompterParams& out) {
  readFields(r, out, key("text", &TeleprompterParams::text), key("mirror", &TeleprompterParams::mirror),
             key("mode", &TeleprompterParams::mode), key("font_size", &TeleprompterParams::fontSize),
             key("words_per_minute", &TeleprompterParams::wordsPerMinute));
}

void decodeFields(ParamReader& r, TeleprompterPausedParams& out) {
  readFields(r, out, key("paused", &TeleprompterPausedParams::paused));
}

// As each member is optional, a partial update such as elapsed_seconds alone leaves the other
// members unset. A member missing from this list would look the same as an absent key, and a
// change sent for it would be lost without a fault.
void decodeFields(ParamReader& r, CapturePanelState& out) {
  readFields(r, out, key("state", &CapturePanelState::state),
             key("elapsed_seconds", &CapturePanelState::elapsedSeconds),
             key("microphone_enabled", &CapturePanelState::microphoneEnabled),
             key("microphone_muted", &CapturePanelState::microphoneMuted),
             key("system_audio_enabled", &CapturePanelState::systemAudioEnabled),
             key("camera_enabled", &CapturePanelState::cameraEnabled),
             key("camera_visible", &CapturePanelState::cameraVisible),
             key("system_audio_muted", &CapturePanelState::systemAudioMuted),
             key("camera_only", &CapturePanelState::cameraOnly), key("drawing", &CapturePanelState::drawing),
             key("screenshot_timer_seconds", &CapturePanelState::screenshotTimerSeconds),
             key("shortcuts", &CapturePanelState::shortcuts));
}

void decodeFields(ParamReader& r, PathParams& out) {
  readFields(r, out, key("path", &PathParams::path));
}

void decodeFields(ParamReader& r, CancelExportParams& out) {
  readFields(r, out, key("job_id", &CancelExportParams::jobId));
}

void decodeFields(ParamReader& r, CopyImageDataParams& out) {
  readFields(r, out, key("png_base64", &CopyImageDataParams::pngBase64));
}

void decodeFields(ParamReader& r, CopyTextParams& out) {
  readFields(r, out, key("text", &CopyTextParams::text));
}

void decodeFields(ParamReader& r, SaveFileAsParams& out) {
  readFields(r, out, key("path", &SaveFileAsParams::path), key("suggested_name", &SaveFileAsParams::suggestedName));
}

void decodeFields(ParamReader& r, CopyImageParams& out) {
  readFields(r, out, key("path", &CopyImageParams::path), key("include_file_url", &CopyImageParams::includeFileUrl));
}

void decodeFields(ParamReader& r, ReadTextParams& out) {
  readFields(r, out, key("path", &ReadTextParams::path), key("languages", &ReadTextParams::languages));
}

// source is read before output_path, the reverse of StartCaptureParams, so when both are faulty
// this request reports the source and that one the path.
void decodeFields(ParamReader& r, TakeScreenshotParams& out) {
  readFields(r, out, key("source", &TakeScreenshotParams::source),
             key("output_path", &TakeScreenshotParams::outputPath), key("format", &TakeScreenshotParams::format),
             key("show_cursor", &TakeScreenshotParams::showCursor), key("live", &TakeScreenshotParams::live));
}

// Apart from time_seconds, which comes last, these are the keys of ImageThumbnailParams in the
// same order.
void decodeFields(ParamReader& r, GenerateThumbnailParams& out) {
  readFields(
      r, out, key("path", &GenerateThumbnailParams::path), key("output_path", &GenerateThumbnailParams::outputPath),
      key("max_width", &GenerateThumbnailParams::maxWidth), key("time_seconds", &GenerateThumbnailParams::timeSeconds));
}

void decodeFields(ParamReader& r, ImageAsPngParams& out) {
  readFields(r, out, key("path", &ImageAsPngParams::path), key("output_path", &ImageAsPngParams::outputPath),
             key("max_side", &ImageAsPngParams::maxSide));
}

void decodeFields(ParamReader& r, ImageThumbnailParams& out) {
  readFields(r, out, key("path", &ImageThumbnailParams::path), key("output_path", &ImageThumbnailParams::outputPath),
             key("max_width", &ImageThumbnailParams::maxWidth));
}

void decodeFields(ParamReader& r, AudioLevelsParams& out) {
  readFields(r, out, key("path", &AudioLevelsParams::path), key("window_seconds", &AudioLevelsParams::windowSeconds));
}

// paths comes first as a whole list, so a fault in one of its entries is reported ahead of a fault
// in anchor, which has the Rect keys.
void decodeFields(ParamReader& r, ShareFilesParams& out) {
  readFields(r, out, key("paths", &ShareFilesParams::paths), key("anchor", &ShareFilesParams::anchor));
}

void decodeFields(ParamReader& r, SetLaunchAtLoginParams& out) {
  readFields(r, out, key("enabled", &SetLaunchAtLoginParams::enabled));
}

void decodeFields(ParamReader& r, CaptionLanguagesParams& out) {
  readFields(r, out, key("preferred", &CaptionLanguagesParams::preferred));
}

void decodeFields(ParamReader& r, TranscribeParams& out) {
  readFields(r, out, key("job_id", &TranscribeParams::jobId), key("path", &TranscribeParams::path),
             key("language", &TranscribeParams::language));
}

void decodeFields(ParamReader& r, CancelTranscriptionParams& out) {
  readFields(r, out, key("job_id", &CancelTranscriptionParams::jobId));
}

// The optional target and tracks are read before job_id, so a malformed camera_track is reported
// even when job_id is faulty too. The trim ends are read one by one and nothing here compares
// them, so code using the record cannot take it for granted that the start lies before the end.
void decodeFields(ParamReader& r, ExportVideoParams& out) {
  readFields(r, out, key("target", &ExportVideoParams::target), key("camera_track", &ExportVideoParams::cameraTrack),
             key("cursor_track_path", &ExportVideoParams::cursorTrackPath), key("job_id", &ExportVideoParams::jobId),
             key("input_path", &ExportVideoParams::inputPath), key("output_path", &ExportVideoParams::outputPath),
             key("container", &ExportVideoParams::container), key("preset", &ExportVideoParams::preset),
             key("trim_start_seconds", &ExportVideoParams::trimStartSeconds),
             key("trim_end_seconds", &ExportVideoParams::trimEndSeconds), key("mute", &ExportVideoParams::mute),
             key("edits", &ExportVideoParams::edits), key("gif_fps", &ExportVideoParams::gifFps),
             key("gif_max_width", &ExportVideoParams::gifMaxWidth));
}

// Here job_id and output_path lead and target comes after the clips, frame and music, whereas
// ExportVideoParams reads target first. A fault in a clip is therefore reported ahead of one in
// target.
void decodeFields(ParamReader& r, ExportSequenceParams& out) {
  readFields(r, out, key("job_id", &ExportSequenceParams::jobId), key("output_path", &ExportSequenceParams::outputPath),
             key("container", &ExportSequenceParams::container), key("preset", &ExportSequenceParams::preset),
             key("clips", &ExportSequenceParams::clips), key("frame", &ExportSequenceParams::frame),
             key("music", &ExportSequenceParams::music), key("target", &ExportSequenceParams::target),
             key("gif_fps", &ExportSequenceParams::gifFps), key("gif_max_width", &ExportSequenceParams::gifMaxWidth));
}

void decodeFields(ParamReader& r, ExportSequenceFrameParams& out) {
  readFields(r, out, key("output_path", &ExportSequenceFrameParams::outputPath),
             key("clips", &ExportSequenceFrameParams::clips), key("frame", &ExportSequenceFrameParams::frame),
             key("at_seconds", &ExportSequenceFrameParams::atSeconds));
}

// Reads cursor_track_path last, where ExportVideoParams reads it third. With input_path and
// cursor_track_path both faulty, this request reports input_path and the video export reports
// cursor_track_path.
void decodeFields(ParamReader& r, ExportFrameParams& out) {
  readFields(r, out, key("camera_track", &ExportFrameParams::cameraTrack),
             key("input_path", &ExportFrameParams::inputPath), key("output_path", &ExportFrameParams::outputPath),
             key("trim_start_seconds", &ExportFrameParams::trimStartSeconds),
             key("trim_end_seconds", &ExportFrameParams::trimEndSeconds), key("edits", &ExportFrameParams::edits),
             key("at_seconds", &ExportFrameParams::atSeconds),
             key("cursor_track_path", &ExportFrameParams::cursorTrackPath));
}

}  // namespace kovane::native
