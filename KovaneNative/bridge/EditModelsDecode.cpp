// Key order of the edit document's records; the first fault in this order is the one reported.
#include <cmath>

#include "bridge/EditModels.h"
#include "bridge/RecordFields.h"

namespace kovane::native {

namespace {

// Times become ticks of 1/600 s (and sample counts) in 64-bit integers; anything beyond a billion
// seconds, or not finite, cannot be one.
constexpr double kLongestTimeSeconds = 1e9;

// The limit leaves ample room for later conversion: 1e9 seconds is 6e11 ticks of 1/600 s, far
// below the 9.2e18 or so that a signed 64-bit integer can hold.
void checkTime(ParamReader& r, std::string_view key, const double& seconds) {
  // After an earlier fault this value may not have been read at all, so judging it could blame the
  // wrong key.
  if (!r.ok()) return;
  // The finite test is needed for NaN, because NaN > limit is false and would slip past the second
  // test. Negative times pass, and so do the two limits themselves.
  if (!std::isfinite(seconds) || std::abs(seconds) > kLongestTimeSeconds) {
    r.refuse(key, "a time must be a finite number of seconds between -1000000000 and 1000000000");
  }
}

// Describes a time member: its key name, where it is stored, the plain field reader, and checkTime
// as the extra check. T is deduced from the member pointer, so callers need not spell it out.
template <class T>
constexpr RecordField<T, double> timeKey(std::string_view name, double T::*member) {
  return {name, member, &ParamReader::field<double>, checkTime};
}

// Same check as timeKey, but through the fieldOr reader. The members read this way start at 0, a
// value that passes checkTime.
template <class T>
constexpr RecordField<T, double> timeKeyOr(std::string_view name, double T::*member) {
  return {name, member, &ParamReader::fieldOr<double>, checkTime};
}

}  // namespace

void decodeFields(ParamReader& r, ExportTargetPlan& out) {
  readFields(r, out, key("video_kbps", &ExportTargetPlan::videoKbps), key("audio_kbps", &ExportTargetPlan::audioKbps),
             key("max_height", &ExportTargetPlan::maxHeight));
}

void decodeFields(ParamReader& r, ExportCameraTrack& out) {
  readFields(r, out, key("screen_path", &ExportCameraTrack::screenPath),
             key("camera_path", &ExportCameraTrack::cameraPath));
}

// Each end is checked in turn: start 0 with end 2e9 is refused at "end".
void decodeFields(ParamReader& r, ExportTimeRange& out) {
  readFields(r, out, timeKey("start", &ExportTimeRange::start), timeKey("end", &ExportTimeRange::end));
}

// These are fractions, not times, so they use the plain key and the limit on seconds does not
// apply.
void decodeFields(ParamReader& r, ExportCrop& out) {
  readFields(r, out, key("x", &ExportCrop::x), key("y", &ExportCrop::y), key("width", &ExportCrop::width),
             key("height", &ExportCrop::height));
}

// A title with both an infinite start and an unknown position is refused for start, because
// position comes later in the list.
void decodeFields(ParamReader& r, ExportTitle& out) {
  readFields(r, out, key("text", &ExportTitle::text), timeKey("start", &ExportTitle::start),
             timeKey("end", &ExportTitle::end), key("position", &ExportTitle::position),
             key("size", &ExportTitle::size));
}

void decodeFields(ParamReader& r, ExportZoom& out) {
  readFields(r, out, timeKey("start", &ExportZoom::start), timeKey("end", &ExportZoom::end),
             key("rect", &ExportZoom::rect), key("easing", &ExportZoom::easing));
}

// The three keys read through keyOr belong to members that start as 1.0, false and system in the
// struct.
void decodeFields(ParamReader& r, ExportCursor& out) {
  readFields(r, out, key("draw", &ExportCursor::draw), key("smoothing", &ExportCursor::smoothing),
             keyOr("size", &ExportCursor::size), key("hide_idle_seconds", &ExportCursor::hideIdleSeconds),
             keyOr("motion_blur", &ExportCursor::motionBlur), keyOr("look", &ExportCursor::look));
}

void decodeFields(ParamReader& r, ExportSpeedRegion& out) {
  readFields(r, out, timeKey("start", &ExportSpeedRegion::start), timeKey("end", &ExportSpeedRegion::end),
             key("speed", &ExportSpeedRegion::speed));
}

void decodeFields(ParamReader& r, ExportKeystrokes& out) {
  readFields(r, out, key("track_path", &ExportKeystrokes::trackPath), keyOr("hidden", &ExportKeystrokes::hidden));
}

void decodeFields(ParamReader& r, FrameBackground& out) {
  // Read into a local string first, so that the refusal can quote an unknown kind and out.kind is
  // changed only once the kind is known to be valid.
  std::string kind;
  r.field("kind", kind);
  // Without this return, a kind that could not be read would still be looked up as if it had been
  // sent.
  if (!r.ok()) return;
  auto parsed = enumFromWire<FrameBackground::Kind>(kind);
  if (!parsed) return r.refuse("kind", "unknown background " + kind);
  out.kind = *parsed;
  // Only the keys of the chosen kind are read: for a solid background, path and angle are not
  // looked at and keep their initial values. The switch has no default, so a compiler that warns
  // about unhandled enumerators will point here when a kind is added.
  switch (out.kind) {
    case FrameBackground::Kind::solid: readFields(r, out, key("color", &FrameBackground::color)); break;
    case FrameBackground::Kind::gradient:
      readFields(r, out, key("from", &FrameBackground::from), key("to", &FrameBackground::to),
                 key("angle", &FrameBackground::angle));
      break;
    case FrameBackground::Kind::image:
      // Here color is read last and through keyOr, while a solid background reads it through key.
      // It is the one member that two kinds share.
      readFields(r, out, key("path", &FrameBackground::path), keyOr("fit", &FrameBackground::fit),
                 keyOr("blur", &FrameBackground::blur), keyOr("color", &FrameBackground::color));
      break;
    case FrameBackground::Kind::transparent: break;
  }
}

// The background is a nested record whose own overload picks its keys by kind. It is read first,
// so a fault inside it is reported ahead of one in padding or radius.
void decodeFields(ParamReader& r, ExportFrame& out) {
  readFields(r, out, key("background", &ExportFrame::background), key("padding", &ExportFrame::padding),
             key("radius", &ExportFrame::radius), key("shadow", &ExportFrame::shadow),
             key("aspect", &ExportFrame::aspect), key("device", &ExportFrame::device));
}

// Unlike in FrameBackground, kind does not choose the keys here: the same list is read for an
// arrow as for a blur.
void decodeFields(ParamReader& r, ExportRegion& out) {
  readFields(r, out, key("kind", &ExportRegion::kind), timeKey("start", &ExportRegion::start),
             timeKey("end", &ExportRegion::end), key("rect", &ExportRegion::rect), key("color", &ExportRegion::color),
             key("text", &ExportRegion::text));
}

void decodeFields(ParamReader& r, ExportCaptionSegment& out) {
  readFields(r, out, timeKey("start", &ExportCaptionSegment::start), timeKey("end", &ExportCaptionSegment::end),
             key("text", &ExportCaptionSegment::text));
}

// All four keys go through keyOr, so the struct's initial values (medium, bottom, boxed, system)
// matter as the starting style and should not be changed lightly.
void decodeFields(ParamReader& r, ExportCaptionStyle& out) {
  readFields(r, out, keyOr("size", &ExportCaptionStyle::size), keyOr("position", &ExportCaptionStyle::position),
             keyOr("box", &ExportCaptionStyle::box), keyOr("font", &ExportCaptionStyle::font));
}

void decodeFields(ParamReader& r, ExportCaptions& out) {
  readFields(r, out, key("segments", &ExportCaptions::segments), keyOr("style", &ExportCaptions::style),
             keyOr("burn_in", &ExportCaptions::burnIn));
}

void decodeFields(ParamReader& r, ExportDuck& out) {
  readFields(r, out, key("amount", &ExportDuck::amount), keyOr("threshold_db", &ExportDuck::thresholdDb));
}

// The fades and the offset are times and carry the limit on seconds; volume is a plain number and
// does not.
void decodeFields(ParamReader& r, ExportMusic& out) {
  readFields(r, out, key("path", &ExportMusic::path), key("volume", &ExportMusic::volume),
             timeKeyOr("fade_in", &ExportMusic::fadeIn), timeKeyOr("fade_out", &ExportMusic::fadeOut),
             keyOr("repeat", &ExportMusic::repeats), timeKeyOr("offset", &ExportMusic::offset),
             key("duck", &ExportMusic::duck));
}

void decodeFields(ParamReader& r, ExportAudioFades& out) {
  readFields(r, out, timeKeyOr("fade_in", &ExportAudioFades::fadeIn), timeKeyOr("fade_out", &ExportAudioFades::fadeOut),
             timeKeyOr("cut_fade", &ExportAudioFades::cutFade));
}

void decodeFields(ParamReader& r, ExportCameraPlacement& out) {
  readFields(r, out, key("x", &ExportCameraPlacement::x), key("y", &ExportCameraPlacement::y),
             key("size", &ExportCameraPlacement::size));
}

void decodeFields(ParamReader& r, ExportCameraLayout& out) {
  readFields(r, out, timeKey("start", &ExportCameraLayout::start), timeKey("end", &ExportCameraLayout::end),
             key("kind", &ExportCameraLayout::kind), keyOr("side", &ExportCameraLayout::side),
             keyOr("cut_in", &ExportCameraLayout::cutIn));
}

void decodeFields(ParamReader& r, ExportCameraEdits& out) {
  readFields(r, out, key("placement", &ExportCameraEdits::placement), key("shape", &ExportCameraEdits::shape),
             key("border", &ExportCameraEdits::border), key("shadow", &ExportCameraEdits::shadow),
             key("mirror", &ExportCameraEdits::mirror), keyOr("layouts", &ExportCameraEdits::layouts),
             keyOr("transition", &ExportCameraEdits::transition),
             key("background_blur", &ExportCameraEdits::backgroundBlur));
}

// The order of this list, not that of the struct, decides which fault is reported. With bad values
// under both "camera" and "speed_regions", camera is the one refused, although speedRegions comes
// earlier in the struct. Moving a key therefore changes what the host is told.
void decodeFields(ParamReader& r, VideoEditsParams& out) {
  readFields(r, out, key("cuts", &VideoEditsParams::cuts), key("speed", &VideoEditsParams::speed),
             key("volume", &VideoEditsParams::volume), key("crop", &VideoEditsParams::crop),
             key("titles", &VideoEditsParams::titles), key("frame", &VideoEditsParams::frame),
             keyOr("zooms", &VideoEditsParams::zooms), key("cursor", &VideoEditsParams::cursor),
             keyOr("regions", &VideoEditsParams::regions), key("camera", &VideoEditsParams::camera),
             key("fades", &VideoEditsParams::fades), key("music", &VideoEditsParams::music),
             key("captions", &VideoEditsParams::captions), key("keystrokes", &VideoEditsParams::keystrokes),
             keyOr("speed_regions", &VideoEditsParams::speedRegions));
}

// The "kind" key sits beside the clip's own keys in one object, so the same reader serves for the
// kind and for the record it selects.
void decodeFields(ParamReader& r, SequenceClip& out) {
  std::string kind;
  r.field("kind", kind);
  if (!r.ok()) return;
  // Matched against literals because SequenceClip::Kind has no kWireNames array; a new kind needs
  // its own branch here.
  if (kind == "recording") {
    out.kind = SequenceClip::Kind::recording;
    using Clip = SequenceRecordingClip;
    // Fills only the inner recording and leaves out.image at its initial values. The whole edit
    // document is decoded under "edits", so a fault deep inside it is reported before one in
    // cursor_track_path.
    readFields(r, out.recording, key("input_path", &Clip::inputPath),
               key("trim_start_seconds", &Clip::trimStartSeconds), key("trim_end_seconds", &Clip::trimEndSeconds),
               key("mute", &Clip::mute), key("edits", &Clip::edits), key("cursor_track_path", &Clip::cursorTrackPath),
               key("camera_track", &Clip::cameraTrack), keyOr("device_frame", &Clip::deviceFrame));
  } else if (kind == "image") {
    out.kind = SequenceClip::Kind::image;
    // Here fit is read through key, whereas an image background reads its fit through keyOr.
    readFields(r, out.image, key("path", &SequenceImageClip::path), key("duration", &SequenceImageClip::duration),
               key("fit", &SequenceImageClip::fit));
  } else {
    // Nothing has been written to out on this path, so a fresh clip still says recording. The
    // refusal in r is the only sign of the fault.
    r.refuse("kind", "unknown clip " + kind);
  }
}

}  // namespace kovane::native
