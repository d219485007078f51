#pragma once

// The pauses of one recording. Captured time inside a pause is dropped, and everything after a
// pause moves earlier by the time paused, so the movie has no gaps. A plain value: the session's
// timing lock guards every call.

#include <optional>
#include <vector>

#include "capture/HostClock.h"

namespace kovane::native::capture {

class PauseTimeline {
 public:
  // Opens a pause (at the end of the last one when asked earlier); false when one is open.
  bool pause(HostTime at);
  // Closes the open pause (a resume before its start closes an empty one); false when none is open.
  bool resume(HostTime at);
  // How much to subtract from a sample's time; none when the sample falls inside a pause (a
  // closed pause covers [start, end)) or at or after the open pause's start.
  std::optional<HostTime> offset(HostTime sample) const;
  // The clock time with the pauses before it taken out; stands still while paused.
  HostTime recordingTime(HostTime at) const;

  bool paused() const { return pausedAt_.has_value(); }
  std::optional<HostTime> pausedAt() const { return pausedAt_; }

  friend bool operator==(const PauseTimeline&, const PauseTimeline&) = default;

 private:
  std::vector<HostTime> starts_;
  std::vector<HostTime> ends_;
  std::optional<HostTime> pausedAt_;
};

}  // namespace kovane::native::capture
