/*
 * Turns samples into a level through their root mean square. accumulate() sums a batch, add()
 * merges it into pending_, and takeLevel() empties pending_ and converts what it held to decibels.
 */
#include "capture/AudioLevelMeter.h"

#include <algorithm>
#include <cmath>

namespace kovane::native::capture {

void AudioLevelMeter::accumulate(std::span<const float> samples) {
  // Summed without the lock, which is then held only for the merge.
  Accumulator local;
  for (float s : samples) {
    const double v = s;
    local.sumSquares += v * v;
    local.peak = std::max(local.peak, std::fabs(v));
  }
  local.count = static_cast<std::int64_t>(samples.size());
  add(local);
}

void AudioLevelMeter::add(const Accumulator& local) {
  std::lock_guard guard(lock_);
  pending_.sumSquares += local.sumSquares;
  pending_.count += local.count;
  pending_.peak = std::max(pending_.peak, local.peak);
}

double AudioLevelMeter::takeLevel() {
  Accumulator taken;
  {
    std::lock_guard guard(lock_);
    taken = pending_;
    pending_ = {};
  }
  return decibels(taken.sumSquares, taken.count);
}

AudioLevelMeter::Accumulator AudioLevelMeter::pending() const {
  std::lock_guard guard(lock_);
  return pending_;
}

double AudioLevelMeter::decibels(double sumSquares, std::int64_t count) {
  const double rms = count > 0 ? std::sqrt(sumSquares / static_cast<double>(count)) : 0.0;
  // The negated test catches NaN as well as 0.
  if (!(rms > 0) || !std::isfinite(rms)) return -160.0;
  // An rms of 0.5 gives about -6 dB; one above 1 is held to 0.
  return std::clamp(20.0 * std::log10(rms), -160.0, 0.0);
}

}  // namespace kovane::native::capture
