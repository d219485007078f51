/*
 * Turns a start request into a checked record with defaults filled in and sizes made even.
 * Required values are refused with an error, whereas an unusable cursor or keystroke track path
 * just leaves that track out. Camera and device recordings leave early, without the parts that
 * belong to a screen. The character counter here serves the limit on device identifiers.
 */
#include "capture/CaptureConfiguration.h"

#include <cmath>

#include "bridge/PathChecks.h"

namespace kovane::native::capture {
namespace {

// Rounds down to even but never to 0: 1081 becomes 1080 and 1 becomes 2.
std::int64_t evenSize(std::int64_t value) {
  const std::int64_t even = value / 2 * 2;
  return even == 0 ? 2 : even;
}

// Code points that extend the character before them rather than start one.
bool extendsPrevious(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x200C || c == 0x200D ||
         (c >= 0xE0020 && c <= 0xE007F);
}

bool regionalIndicator(char32_t c) {
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}

}  // namespace

// Decodes the text one code point at a time and counts those that start a new character. "e" with
// a combining accent is 1, two emoji linked by a joiner are 1, and three regional indicators are
// 2: a flag and a half.
std::size_t perceivedLength(std::string_view utf8) {
  std::size_t count = 0;
  bool afterJoiner = false;
  bool pendingFlagHalf = false;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's top bits give the length; a byte that fits no pattern is taken as one
    // character by itself, so the loop always moves on.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // The mask keeps the lead byte's payload: for E2 82 AC it is 0x0F, leaving 2, and the two
    // 6-bit steps below make 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (afterJoiner) {
      afterJoiner = false;
      continue;
    }
    // Must come before extendsPrevious(), which also accepts the joiner but would not make the
    // next code point part of the same character.
    if (c == 0x200D) {
      afterJoiner = true;
      continue;
    }
    // A mark at the very start has nothing to extend, so it counts as a character.
    if (extendsPrevious(c) && count > 0) continue;
    if (regionalIndicator(c)) {
      if (pendingFlagHalf) {
        pendingFlagHalf = false;
        continue;
      }
      pendingFlagHalf = true;
    } else {
      pendingFlagHalf = false;
    }
    ++count;
  }
  return count;
}

NativeResult<CaptureConfiguration> CaptureConfiguration::make(const StartCaptureParams& p) {
  if (p.sessionId.empty()) return fail(ErrorCode::invalidRequest, "session_id must not be empty");
  auto output = validatedFileURL(p.outputPath, "output_path");
  if (!output) return std::unexpected(output.error());
  const auto& v = p.video;
  if (v.width < 1 || v.width > 16384 || v.height < 1 || v.height > 16384) {
    return fail(ErrorCode::invalidRequest, "video.width and video.height must be in 1...16384");
  }
  if (v.fps < 1 || v.fps > 240) return fail(ErrorCode::invalidRequest, "video.fps must be in 1...240");
  // ProRes needs no bit rate; the other codecs must bring one.
  if (v.codec == VideoCodec::prores422) {
    if (p.container != ContainerFormat::mov) {
      return fail(ErrorCode::invalidRequest, "ProRes 422 requires the mov container");
    }
  } else if (!v.bitrate || *v.bitrate < 1) {
    return fail(ErrorCode::invalidRequest,
                std::string("video.bitrate must be a positive number for ") + std::string(wireName(v.codec)));
  }
  if (p.source.type == CaptureSource::Type::device) {
    const auto length = perceivedLength(p.source.deviceId);
    if (length < 1 || length > 256) return fail(ErrorCode::invalidRequest, "device_id must be a device identifier");
  } else if (p.source.type == CaptureSource::Type::camera && p.audio.systemAudio) {
    return fail(ErrorCode::invalidRequest, "Camera Only recordings can't capture system audio");
  }
  const double interval = v.keyframeIntervalSeconds.value_or(2.0);
  // Written as a negation so that NaN, which fails each comparison, is refused too.
  if (!(interval > 0 && interval <= 60)) {
    return fail(ErrorCode::invalidRequest, "video.keyframe_interval_seconds must be in (0, 60]");
  }

  CaptureConfiguration c;
  c.sessionId = p.sessionId;
  c.outputURL = *output;
  c.container = p.container;
  c.source = p.source;
  c.fps = v.fps;
  c.codec = v.codec;
  c.bitrate = v.bitrate;
  c.systemAudio = p.audio.systemAudio;
  c.microphone = p.audio.microphone;
  c.microphoneId = p.audio.microphoneId;
  c.voiceProcessing = p.audio.voiceProcessing.value_or(false);
  c.width = evenSize(v.width);
  c.height = evenSize(v.height);
  c.keyframeIntervalSeconds = interval;
  c.showCursor = p.cursor ? p.cursor->showCursor : true;
  c.showToolbar = p.toolbar ? p.toolbar->show : false;
  c.compactToolbar = p.toolbar ? p.toolbar->compact.value_or(false) : false;
  // For a camera or device recording the overlay, effects, tracks and menu bar setting keep their
  // empty defaults.
  if (!c.isScreenSource()) return c;
  c.camera = p.camera;
  c.effects = p.effects;
  // A track path that cannot be used leaves the recording without that track, not without itself.
  if (p.cursorTrackPath) {
    if (auto url = validatedFileURL(*p.cursorTrackPath, "cursor_track_path")) c.cursorTrackURL = *url;
  }
  // The track is kept only if the keystroke effect was asked for as well.
  if (p.effects && p.effects->keystrokes && p.keystrokeTrackPath) {
    if (auto url = validatedFileURL(*p.keystrokeTrackPath, "keystroke_track_path")) c.keystrokeTrackURL = *url;
  }
  // Dropped without a camera overlay. Its paths are not checked here; CameraTrackRecorder::make
  // does that.
  if (p.camera) c.cameraTrack = p.cameraTrack;
  c.hideMenuBar = p.source.type != CaptureSource::Type::window && p.hideMenuBar.value_or(false);
  return c;
}

}  // namespace kovane::native::capture
