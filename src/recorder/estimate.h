#pragma once

// What a recording configuration is expected to write, from its size, codec and sound.

#include <cstdint>

namespace kovane::recorder {

struct RecordingEstimate {
  std::uint64_t bitrate = 0;           // screen video, bits per second
  std::uint64_t bytes_per_minute = 0;  // screen video, sound and a separate camera track
  std::uint64_t camera_track_bytes_per_minute = 0;
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
  bool operator==(const RecordingEstimate&) const = default;
};

}  // namespace kovane::recorder
