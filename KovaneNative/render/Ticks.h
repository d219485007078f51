#pragma once

// The composition's time grid: whole ticks of 1/600 s, rounded half away from zero. Sound runs at
// 48 kHz, so a tick is exactly 80 samples and every bound on the grid falls on a sample.

#include <cmath>
#include <cstdint>

namespace kovane::native::render {

inline constexpr std::int64_t kTicksPerSecond = 600;
inline constexpr int kSampleRate = 48000;
inline constexpr std::int64_t kSamplesPerTick = kSampleRate / kTicksPerSecond;

// std::round already rounds halves away from zero; the name says which rounding is meant.
inline double roundHalfAway(double x) {
  return std::round(x);
}

// T(x): seconds to ticks. Callers pass times the edit decoder has bounded (|x| <= 1e9 s).
inline std::int64_t toTicks(double seconds) {
  return static_cast<std::int64_t>(roundHalfAway(seconds * static_cast<double>(kTicksPerSecond)));
}

inline double ticksToSeconds(std::int64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

// R(x): x snapped to the grid, in seconds.
inline double onGrid(double seconds) {
  return roundHalfAway(seconds * static_cast<double>(kTicksPerSecond)) / static_cast<double>(kTicksPerSecond);
}

}  // namespace kovane::native::render
