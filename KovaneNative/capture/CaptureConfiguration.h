#pragma once

// One recording as asked, checked and normalised before anything is opened. The capture service
// and the session read only this record, never the request it came from.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "bridge/Models.h"
#include "bridge/NativeError.h"

namespace kovane::native::capture {

struct CaptureConfiguration {
  std::string sessionId;
  std::filesystem::path outputURL;
  ContainerFormat container = ContainerFormat::mp4;
  CaptureSource source;
  std::int64_t width = 2;  // even, 2...16384
  std::int64_t height = 2;
  std::int64_t fps = 30;  // 1...240
  VideoCodec codec = VideoCodec::h264;
  std::optional<std::int64_t> bitrate;
  double keyframeIntervalSeconds = 2;  // (0, 60]
  bool systemAudio = false;
  bool microphone = false;
  std::optional<std::string> microphoneId;
  bool voiceProcessing = false;
  bool showCursor = true;
  bool showToolbar = false;
  bool compactToolbar = false;
  std::optional<CameraOverlaySettings> camera;
  std::optional<RecordingEffectsSettings> effects;
  std::optional<std::filesystem::path> cursorTrackURL;
  std::optional<std::filesystem::path> keystrokeTrackURL;
  std::optional<CameraTrackPaths> cameraTrack;
  bool hideMenuBar = false;

  // The checks in their order; the first that fails is InvalidRequest with a message naming the
  // field. Opens nothing.
  static NativeResult<CaptureConfiguration> make(const StartCaptureParams& params);

  bool isScreenSource() const {
    return source.type == CaptureSource::Type::display || source.type == CaptureSource::Type::window ||
           source.type == CaptureSource::Type::area;
  }
};

// Characters as a reader counts them: combining marks, joiners and the like belong to the
// character before them, and a pair of regional indicators is one flag.
std::size_t perceivedLength(std::string_view utf8);

}  // namespace kovane::native::capture
