#pragma once

// The facts of a finished capture file, as the native stop reports them or as a probe of the
// file rebuilds them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovane::recorder {

struct TimeRange {
  double start = 0;
  double end = 0;
};

// The camera written as a file of its own beside the screen-only file.
struct NativeCameraTrack {
  std::string screen_path;
  std::string camera_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<TimeRange> hidden;
};

struct CaptureStopResult {
  std::string output_path;
  double duration_seconds = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  std::string codec;
  std::uint64_t file_size = 0;
  bool has_system_audio = false;
  bool has_microphone = false;
  std::uint64_t frames_written = 0;
  std::uint64_t frames_dropped = 0;
  std::optional<NativeCameraTrack> camera_track;
};

}  // namespace kovane::recorder
