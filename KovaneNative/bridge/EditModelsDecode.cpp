// Key order of the edit document's records; the first fault in this order is the one reported.
#include <cmath>

#include "bridge/EditModels.h"

namespace kovane::native {

namespace {

// Times become ticks of 1/600 s (and sample counts) in 64-bit integers; anything beyond a billion
// seconds, or not finite, cannot be one.
constexpr double kLongestTimeSeconds = 1e9;

void checkTime(ParamReader& r, std::string_view key, double seconds) {
  if (!r.ok()) return;
  if (!std::isfinite(seconds) || std::abs(seconds) > kLongestTimeSeconds) {
    r.refuse(key, "a time must be a finite number of seconds between -1000000000 and 1000000000");
  }
}

void timeField(ParamReader& r, std::string_view key, double& out) {
  r.field(key, out);
  checkTime(r, key, out);
}

void timeFieldOr(ParamReader& r, std::string_view key, double& out) {
  r.fieldOr(key, out);
  checkTime(r, key, out);
}

}  // namespace

void decodeFields(ParamReader& r, ExportTargetPlan& out) {
  r.field("video_kbps", out.videoKbps);
  r.field("audio_kbps", out.audioKbps);
  r.field("max_height", out.maxHeight);
}

void decodeFields(ParamReader& r, ExportCameraTrack& out) {
  r.field("screen_path", out.screenPath);
  r.field("camera_path", out.cameraPath);
}

void decodeFields(ParamReader& r, ExportTimeRange& out) {
  timeField(r, "start", out.start);
  timeField(r, "end", out.end);
}

void decodeFields(ParamReader& r, ExportCrop& out) {
  r.field("x", out.x);
  r.field("y", out.y);
  r.field("width", out.width);
  r.field("height", out.height);
}

void decodeFields(ParamReader& r, ExportTitle& out) {
  r.field("text", out.text);
  timeField(r, "start", out.start);
  timeField(r, "end", out.end);
  r.field("position", out.position);
  r.field("size", out.size);
}

void decodeFields(ParamReader& r, ExportZoom& out) {
  timeField(r, "start", out.start);
  timeField(r, "end", out.end);
  r.field("rect", out.rect);
  r.field("easing", out.easing);
}

void decodeFields(ParamReader& r, ExportCursor& out) {
  r.field("draw", out.draw);
  r.field("smoothing", out.smoothing);
  r.fieldOr("size", out.size);
  r.field("hide_idle_seconds", out.hideIdleSeconds);
  r.fieldOr("motion_blur", out.motionBlur);
  r.fieldOr("look", out.look);
}

void decodeFields(ParamReader& r, ExportSpeedRegion& out) {
  timeField(r, "start", out.start);
  timeField(r, "end", out.end);
  r.field("speed", out.speed);
}

void decodeFields(ParamReader& r, ExportKeystrokes& out) {
  r.field("track_path", out.trackPath);
  r.fieldOr("hidden", out.hidden);
}

void decodeFields(ParamReader& r, FrameBackground& out) {
  std::string kind;
  r.field("kind", kind);
  if (!r.ok()) return;
  auto parsed = enumFromWire<FrameBackground::Kind>(kind);
  if (!parsed) return r.refuse("kind", "unknown background " + kind);
  out.kind = *parsed;
  switch (out.kind) {
    case FrameBackground::Kind::solid: r.field("color", out.color); break;
    case FrameBackground::Kind::gradient:
      r.field("from", out.from);
      r.field("to", out.to);
      r.field("angle", out.angle);
      break;
    case FrameBackground::Kind::image:
      r.field("path", out.path);
      r.fieldOr("fit", out.fit);
      r.fieldOr("blur", out.blur);
      r.fieldOr("color", out.color);
      break;
    case FrameBackground::Kind::transparent: break;
  }
}

void decodeFields(ParamReader& r, ExportFrame& out) {
  r.field("background", out.background);
  r.field("padding", out.padding);
  r.field("radius", out.radius);
  r.field("shadow", out.shadow);
  r.field("aspect", out.aspect);
  r.field("device", out.device);
}

void decodeFields(ParamReader& r, ExportRegion& out) {
  r.field("kind", out.kind);
  timeField(r, "start", out.start);
  timeField(r, "end", out.end);
  r.field("rect", out.rect);
  r.field("color", out.color);
  r.field("text", out.text);
}

void decodeFields(ParamReader& r, ExportCaptionSegment& out) {
  timeField(r, "start", out.start);
  timeField(r, "end", out.end);
  r.field("text", out.text);
}

void decodeFields(ParamReader& r, ExportCaptionStyle& out) {
  r.fieldOr("size", out.size);
  r.fieldOr("position", out.position);
  r.fieldOr("box", out.box);
  r.fieldOr("font", out.font);
}

void decodeFields(ParamReader& r, ExportCaptions& out) {
  r.field("segments", out.segments);
  r.fieldOr("style", out.style);
  r.fieldOr("burn_in", out.burnIn);
}

void decodeFields(ParamReader& r, ExportDuck& out) {
  r.field("amount", out.amount);
  r.fieldOr("threshold_db", out.thresholdDb);
}

void decodeFields(ParamReader& r, ExportMusic& out) {
  r.field("path", out.path);
  r.field("volume", out.volume);
  timeFieldOr(r, "fade_in", out.fadeIn);
  timeFieldOr(r, "fade_out", out.fadeOut);
  r.fieldOr("repeat", out.repeats);
  timeFieldOr(r, "offset", out.offset);
  r.field("duck", out.duck);
}

void decodeFields(ParamReader& r, ExportAudioFades& out) {
  timeFieldOr(r, "fade_in", out.fadeIn);
  timeFieldOr(r, "fade_out", out.fadeOut);
  timeFieldOr(r, "cut_fade", out.cutFade);
}

void decodeFields(ParamReader& r, ExportCameraPlacement& out) {
  r.field("x", out.x);
  r.field("y", out.y);
  r.field("size", out.size);
}

void decodeFields(ParamReader& r, ExportCameraLayout& out) {
  timeField(r, "start", out.start);
  timeField(r, "end", out.end);
  r.field("kind", out.kind);
  r.fieldOr("side", out.side);
  r.fieldOr("cut_in", out.cutIn);
}

void decodeFields(ParamReader& r, ExportCameraEdits& out) {
  r.field("placement", out.placement);
  r.field("shape", out.shape);
  r.field("border", out.border);
  r.field("shadow", out.shadow);
  r.field("mirror", out.mirror);
  r.fieldOr("layouts", out.layouts);
  r.fieldOr("transition", out.transition);
  r.field("background_blur", out.backgroundBlur);
}

void decodeFields(ParamReader& r, VideoEditsParams& out) {
  r.field("cuts", out.cuts);
  r.field("speed", out.speed);
  r.field("volume", out.volume);
  r.field("crop", out.crop);
  r.field("titles", out.titles);
  r.field("frame", out.frame);
  r.fieldOr("zooms", out.zooms);
  r.field("cursor", out.cursor);
  r.fieldOr("regions", out.regions);
  r.field("camera", out.camera);
  r.field("fades", out.fades);
  r.field("music", out.music);
  r.field("captions", out.captions);
  r.field("keystrokes", out.keystrokes);
  r.fieldOr("speed_regions", out.speedRegions);
}

void decodeFields(ParamReader& r, SequenceClip& out) {
  std::string kind;
  r.field("kind", kind);
  if (!r.ok()) return;
  if (kind == "recording") {
    out.kind = SequenceClip::Kind::recording;
    auto& clip = out.recording;
    r.field("input_path", clip.inputPath);
    r.field("trim_start_seconds", clip.trimStartSeconds);
    r.field("trim_end_seconds", clip.trimEndSeconds);
    r.field("mute", clip.mute);
    r.field("edits", clip.edits);
    r.field("cursor_track_path", clip.cursorTrackPath);
    r.field("camera_track", clip.cameraTrack);
    r.fieldOr("device_frame", clip.deviceFrame);
  } else if (kind == "image") {
    out.kind = SequenceClip::Kind::image;
    r.field("path", out.image.path);
    r.field("duration", out.image.duration);
    r.field("fit", out.image.fit);
  } else {
    r.refuse("kind", "unknown clip " + kind);
  }
}

}  // namespace kovane::native
