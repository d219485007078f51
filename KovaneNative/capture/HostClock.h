#pragma once

// The one clock of a recording: CLOCK_MONOTONIC in nanoseconds. Screen frames, sound blocks,
// pointer samples and pauses are all stamped on it, so they line up without conversion.

#include <time.h>

#include <cstdint>

namespace kovane::native::capture {

using HostTime = std::int64_t;  // nanoseconds of CLOCK_MONOTONIC

inline HostTime hostNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<HostTime>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline constexpr HostTime kNanosPerSecond = 1'000'000'000;

inline double seconds(HostTime nanos) {
  return static_cast<double>(nanos) / 1e9;
}
inline HostTime fromSeconds(double s) {
  return static_cast<HostTime>(s * 1e9);
}

}  // namespace kovane::native::capture
