#pragma once

// A recording's "capture_metrics" once a second, on the session's thread: its time so far, the
// pictures written and dropped, the rate of new pictures since the last report (a still screen's
// picture written again is not one), the file's size and the levels of the sounds it records.

#include <cstdint>
#include <functional>

#include "capture/HostClock.h"

namespace kovane::native::capture {

struct CaptureConfiguration;
class SessionTiming;
class SoundPath;
class VideoEncoder;

class SessionMetrics {
 public:
  SessionMetrics(const CaptureConfiguration& config, const SessionTiming& timing, const VideoEncoder& encoder,
                 SoundPath& sound, std::function<double()> elapsedSeconds);

  void tick();

 private:
  const CaptureConfiguration& config_;
  const SessionTiming& timing_;
  const VideoEncoder& encoder_;
  SoundPath& sound_;
  std::function<double()> elapsedSeconds_;
  HostTime lastHost_;             // host time of the previous report
  std::uint64_t lastFrames_ = 0;  // pictures written, not repeated, at the previous report
};

}  // namespace kovane::native::capture
