/*
 * Keeps closed pauses in two parallel lists plus one open start. No pause begins before the last
 * one ended, so the lists stay in time order and offset() can stop at the first later pause.
 */
#include "capture/PauseTimeline.h"

#include <algorithm>

namespace kovane::native::capture {

bool PauseTimeline::pause(HostTime at) {
  if (pausedAt_) return false;
  pausedAt_ = !ends_.empty() && at < ends_.back() ? ends_.back() : at;
  return true;
}

bool PauseTimeline::resume(HostTime at) {
  if (!pausedAt_) return false;
  starts_.push_back(*pausedAt_);
  ends_.push_back(std::max(at, *pausedAt_));
  pausedAt_.reset();
  return true;
}

std::optional<HostTime> PauseTimeline::offset(HostTime sample) const {
  if (pausedAt_ && sample >= *pausedAt_) return std::nullopt;
  HostTime total = 0;
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    // With pauses 10 to 15 and 20 to 22, sample 17 gives 5, 21 gives none and 25 gives 7.
    if (sample >= ends_[i]) {
      total += ends_[i] - starts_[i];
    } else if (sample >= starts_[i]) {
      return std::nullopt;
    } else {
      break;
    }
  }
  return total;
}

HostTime PauseTimeline::recordingTime(HostTime at) const {
  if (pausedAt_) at = std::min(at, *pausedAt_);
  HostTime paused = 0;
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    if (ends_[i] <= at) paused += ends_[i] - starts_[i];
  }
  return at - paused;
}

}  // namespace kovane::native::capture
