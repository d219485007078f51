// Key order of each request record; the first fault in this order is the one reported.
#include "bridge/Models.h"

namespace kovane::native {

bool operator==(const CaptureSource& a, const CaptureSource& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case CaptureSource::Type::display: return a.displayId == b.displayId;
    case CaptureSource::Type::window: return a.windowId == b.windowId;
    case CaptureSource::Type::area: return a.displayId == b.displayId && a.rect == b.rect;
    case CaptureSource::Type::camera: return a.cameraId == b.cameraId;
    case CaptureSource::Type::device: return a.deviceId == b.deviceId;
  }
  return false;
}

void decodeFields(ParamReader& r, Rect& out) {
  r.field("x", out.x);
  r.field("y", out.y);
  r.field("width", out.width);
  r.field("height", out.height);
}

void decodeFields(ParamReader& r, CameraOverlaySettings& out) {
  r.field("camera_id", out.cameraId);
  r.field("mirror", out.mirror);
  r.field("position", out.position);
  r.field("shape", out.shape);
  r.field("size", out.size);
}

void decodeFields(ParamReader& r, ExportBackgroundBlur& out) {
  r.field("strength", out.strength);
  r.fieldOr("quality", out.quality);
}

void decodeFields(ParamReader& r, CaptureSource& out) {
  std::string type;
  r.field("type", type);
  if (!r.ok()) return;
  auto kind = enumFromWire<CaptureSource::Type>(type);
  if (!kind) return r.refuse("type", "Unknown source type '" + type + "'");
  out.type = *kind;
  switch (out.type) {
    case CaptureSource::Type::display: r.field("display_id", out.displayId); break;
    case CaptureSource::Type::window: r.field("window_id", out.windowId); break;
    case CaptureSource::Type::area:
      r.field("display_id", out.displayId);
      r.field("rect", out.rect);
      break;
    case CaptureSource::Type::camera: r.field("camera_id", out.cameraId); break;
    case CaptureSource::Type::device: r.field("device_id", out.deviceId); break;
  }
}

void decodeFields(ParamReader& r, VideoSettings& out) {
  r.field("width", out.width);
  r.field("height", out.height);
  r.field("fps", out.fps);
  r.field("codec", out.codec);
  r.field("bitrate", out.bitrate);
  r.field("keyframe_interval_seconds", out.keyframeIntervalSeconds);
}

void decodeFields(ParamReader& r, AudioSettings& out) {
  r.field("system_audio", out.systemAudio);
  r.field("microphone", out.microphone);
  r.field("microphone_id", out.microphoneId);
  r.field("voice_processing", out.voiceProcessing);
}

void decodeFields(ParamReader& r, CursorSettings& out) {
  r.field("show_cursor", out.showCursor);
}

void decodeFields(ParamReader& r, ToolbarSettings& out) {
  r.field("show", out.show);
  r.field("compact", out.compact);
}

void decodeFields(ParamReader& r, CameraTrackPaths& out) {
  r.field("screen_path", out.screenPath);
  r.field("camera_path", out.cameraPath);
}

void decodeFields(ParamReader& r, RecordingEffectsSettings& out) {
  r.field("cursor_highlight", out.cursorHighlight);
  r.field("click_effects", out.clickEffects);
  r.field("magnifier", out.magnifier);
  r.field("magnifier_zoom", out.magnifierZoom);
  r.field("keystrokes", out.keystrokes);
  r.field("keystrokes_all_keys", out.keystrokesAllKeys);
}

void decodeFields(ParamReader& r, StartCaptureParams& out) {
  r.field("session_id", out.sessionId);
  r.field("output_path", out.outputPath);
  r.field("cursor_track_path", out.cursorTrackPath);
  r.field("keystroke_track_path", out.keystrokeTrackPath);
  r.field("camera_track", out.cameraTrack);
  r.field("hide_menu_bar", out.hideMenuBar);
  r.field("container", out.container);
  r.field("source", out.source);
  r.field("video", out.video);
  r.field("audio", out.audio);
  r.field("cursor", out.cursor);
  r.field("toolbar", out.toolbar);
  r.field("camera", out.camera);
  r.field("effects", out.effects);
}

void decodeFields(ParamReader& r, SetMicrophoneMutedParams& out) {
  r.field("muted", out.muted);
}

void decodeFields(ParamReader& r, EnableMicrophoneParams& out) {
  r.field("microphone_id", out.microphoneId);
  r.field("voice_processing", out.voiceProcessing);
}

void decodeFields(ParamReader& r, SetSystemAudioParams& out) {
  r.field("enabled", out.enabled);
}

void decodeFields(ParamReader& r, SetDrawingParams& out) {
  r.field("active", out.active);
}

void decodeFields(ParamReader& r, EnableCameraOverlayParams& out) {
  r.field("camera", out.camera);
}

void decodeFields(ParamReader& r, SetCameraOverlayVisibleParams& out) {
  r.field("visible", out.visible);
}

void decodeFields(ParamReader& r, CameraPreviewParams& out) {
  r.field("camera_id", out.cameraId);
  r.field("mirror", out.mirror);
  r.field("max_width", out.maxWidth);
}

void decodeFields(ParamReader& r, MicrophoneMonitorParams& out) {
  r.field("microphone_id", out.microphoneId);
  r.field("voice_processing", out.voiceProcessing);
}

void decodeFields(ParamReader& r, CameraBubbleParams& out) {
  r.field("visible", out.visible);
  r.field("camera", out.camera);
}

void decodeFields(ParamReader& r, CameraBlurFrameParams& out) {
  r.field("camera_path", out.cameraPath);
  r.field("at_seconds", out.atSeconds);
  r.field("blur", out.blur);
  r.field("max_width", out.maxWidth);
}

void decodeFields(ParamReader& r, PermissionKindParams& out) {
  r.field("kind", out.kind);
}

void decodeFields(ParamReader& r, DisplayThumbnailParams& out) {
  r.field("display_id", out.displayId);
  r.field("max_width", out.maxWidth);
}

void decodeFields(ParamReader& r, WindowThumbnailParams& out) {
  r.field("window_id", out.windowId);
  r.field("max_width", out.maxWidth);
}

void decodeFields(ParamReader& r, AppIconParams& out) {
  r.field("bundle_id", out.bundleId);
  r.field("size", out.size);
}

void decodeFields(ParamReader& r, SelectAreaParams& out) {
  r.field("aspect_ratio", out.aspectRatio);
  r.field("purpose", out.purpose);
  r.field("live", out.live);
  r.field("magnifier", out.magnifier);
}

void decodeFields(ParamReader& r, StartScrollCaptureParams& out) {
  r.field("source", out.source);
  r.field("show_cursor", out.showCursor);
}

void decodeFields(ParamReader& r, FinishScrollCaptureParams& out) {
  r.field("output_path", out.outputPath);
  r.field("format", out.format);
}

void decodeFields(ParamReader& r, ShowCapturePreviewParams& out) {
  r.field("path", out.path);
  r.field("caption", out.caption);
  r.field("screenshot_id", out.screenshotId);
}

void decodeFields(ParamReader& r, PinImageParams& out) {
  r.field("path", out.path);
  r.field("scale", out.scale);
}

void decodeFields(ParamReader& r, UpdateToolbarParams& out) {
  r.field("state", out.state);
  r.field("microphone_enabled", out.microphoneEnabled);
  r.field("camera_enabled", out.cameraEnabled);
  r.field("camera_visible", out.cameraVisible);
}

void decodeFields(ParamReader& r, ScreenshotCountdownParams& out) {
  r.field("seconds", out.seconds);
  r.field("display_id", out.displayId);
}

void decodeFields(ParamReader& r, DesktopIconsParams& out) {
  r.field("hidden", out.hidden);
}

void decodeFields(ParamReader& r, TeleprompterParams& out) {
  r.field("text", out.text);
  r.field("mirror", out.mirror);
  r.field("mode", out.mode);
  r.field("font_size", out.fontSize);
  r.field("words_per_minute", out.wordsPerMinute);
}

void decodeFields(ParamReader& r, TeleprompterPausedParams& out) {
  r.field("paused", out.paused);
}

void decodeFields(ParamReader& r, CapturePanelState& out) {
  r.field("state", out.state);
  r.field("elapsed_seconds", out.elapsedSeconds);
  r.field("microphone_enabled", out.microphoneEnabled);
  r.field("microphone_muted", out.microphoneMuted);
  r.field("system_audio_enabled", out.systemAudioEnabled);
  r.field("camera_enabled", out.cameraEnabled);
  r.field("camera_visible", out.cameraVisible);
  r.field("system_audio_muted", out.systemAudioMuted);
  r.field("camera_only", out.cameraOnly);
  r.field("drawing", out.drawing);
  r.field("screenshot_timer_seconds", out.screenshotTimerSeconds);
  r.field("shortcuts", out.shortcuts);
}

void decodeFields(ParamReader& r, PathParams& out) {
  r.field("path", out.path);
}

void decodeFields(ParamReader& r, CancelExportParams& out) {
  r.field("job_id", out.jobId);
}

void decodeFields(ParamReader& r, CopyImageDataParams& out) {
  r.field("png_base64", out.pngBase64);
}

void decodeFields(ParamReader& r, CopyTextParams& out) {
  r.field("text", out.text);
}

void decodeFields(ParamReader& r, SaveFileAsParams& out) {
  r.field("path", out.path);
  r.field("suggested_name", out.suggestedName);
}

void decodeFields(ParamReader& r, CopyImageParams& out) {
  r.field("path", out.path);
  r.field("include_file_url", out.includeFileUrl);
}

void decodeFields(ParamReader& r, ReadTextParams& out) {
  r.field("path", out.path);
  r.field("languages", out.languages);
}

void decodeFields(ParamReader& r, TakeScreenshotParams& out) {
  r.field("source", out.source);
  r.field("output_path", out.outputPath);
  r.field("format", out.format);
  r.field("show_cursor", out.showCursor);
  r.field("live", out.live);
}

void decodeFields(ParamReader& r, GenerateThumbnailParams& out) {
  r.field("path", out.path);
  r.field("output_path", out.outputPath);
  r.field("max_width", out.maxWidth);
  r.field("time_seconds", out.timeSeconds);
}

void decodeFields(ParamReader& r, PathOutputParams& out) {
  r.field("path", out.path);
  r.field("output_path", out.outputPath);
}

void decodeFields(ParamReader& r, ImageThumbnailParams& out) {
  r.field("path", out.path);
  r.field("output_path", out.outputPath);
  r.field("max_width", out.maxWidth);
}

void decodeFields(ParamReader& r, AudioLevelsParams& out) {
  r.field("path", out.path);
  r.field("window_seconds", out.windowSeconds);
}

void decodeFields(ParamReader& r, ShareFilesParams& out) {
  r.field("paths", out.paths);
  r.field("anchor", out.anchor);
}

void decodeFields(ParamReader& r, SetLaunchAtLoginParams& out) {
  r.field("enabled", out.enabled);
}

void decodeFields(ParamReader& r, CaptionLanguagesParams& out) {
  r.field("preferred", out.preferred);
}

void decodeFields(ParamReader& r, TranscribeParams& out) {
  r.field("job_id", out.jobId);
  r.field("path", out.path);
  r.field("language", out.language);
}

void decodeFields(ParamReader& r, CancelTranscriptionParams& out) {
  r.field("job_id", out.jobId);
}

void decodeFields(ParamReader& r, ExportVideoParams& out) {
  r.field("target", out.target);
  r.field("camera_track", out.cameraTrack);
  r.field("cursor_track_path", out.cursorTrackPath);
  r.field("job_id", out.jobId);
  r.field("input_path", out.inputPath);
  r.field("output_path", out.outputPath);
  r.field("container", out.container);
  r.field("preset", out.preset);
  r.field("trim_start_seconds", out.trimStartSeconds);
  r.field("trim_end_seconds", out.trimEndSeconds);
  r.field("mute", out.mute);
  r.field("edits", out.edits);
  r.field("gif_fps", out.gifFps);
  r.field("gif_max_width", out.gifMaxWidth);
}

void decodeFields(ParamReader& r, ExportSequenceParams& out) {
  r.field("job_id", out.jobId);
  r.field("output_path", out.outputPath);
  r.field("container", out.container);
  r.field("preset", out.preset);
  r.field("clips", out.clips);
  r.field("frame", out.frame);
  r.field("music", out.music);
  r.field("target", out.target);
  r.field("gif_fps", out.gifFps);
  r.field("gif_max_width", out.gifMaxWidth);
}

void decodeFields(ParamReader& r, ExportSequenceFrameParams& out) {
  r.field("output_path", out.outputPath);
  r.field("clips", out.clips);
  r.field("frame", out.frame);
  r.field("at_seconds", out.atSeconds);
}

void decodeFields(ParamReader& r, ExportFrameParams& out) {
  r.field("camera_track", out.cameraTrack);
  r.field("input_path", out.inputPath);
  r.field("output_path", out.outputPath);
  r.field("trim_start_seconds", out.trimStartSeconds);
  r.field("trim_end_seconds", out.trimEndSeconds);
  r.field("edits", out.edits);
  r.field("at_seconds", out.atSeconds);
  r.field("cursor_track_path", out.cursorTrackPath);
}

}  // namespace kovane::native
