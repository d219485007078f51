#include "capture/AudioLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kovane::native::capture {
namespace {

template <class T>
void sumOf(std::span<const std::uint8_t> bytes, double scale, AudioLevelMeter::Accumulator& out) {
  const std::size_t n = bytes.size() / sizeof(T);
  for (std::size_t i = 0; i < n; ++i) {
    T raw;
    std::memcpy(&raw, bytes.data() + i * sizeof(T), sizeof(T));
    const double v = static_cast<double>(raw) * scale;
    out.sumSquares += v * v;
    out.peak = std::max(out.peak, std::fabs(v));
  }
  out.count += static_cast<std::int64_t>(n);
}

}  // namespace

void AudioLevelMeter::accumulate(std::span<const float> samples) {
  Accumulator local;
  for (float s : samples) {
    const double v = s;
    local.sumSquares += v * v;
    local.peak = std::max(local.peak, std::fabs(v));
  }
  local.count = static_cast<std::int64_t>(samples.size());
  add(local);
}

void AudioLevelMeter::measure(std::span<const std::uint8_t> bytes, const SampleFormat& format) {
  if (format.bigEndian || bytes.empty()) return;
  Accumulator local;
  if (format.isFloat) {
    if (format.bitsPerChannel == 64) {
      sumOf<double>(bytes, 1.0, local);
    } else if (format.bitsPerChannel == 32) {
      sumOf<float>(bytes, 1.0, local);
    }
  } else if (format.bitsPerChannel == 32) {
    sumOf<std::int32_t>(bytes, std::ldexp(1.0, -31), local);
  } else if (format.bitsPerChannel == 16) {
    sumOf<std::int16_t>(bytes, std::ldexp(1.0, -15), local);
  }
  if (local.count > 0) add(local);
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
  if (!(rms > 0) || !std::isfinite(rms)) return -160.0;
  return std::clamp(20.0 * std::log10(rms), -160.0, 0.0);
}

}  // namespace kovane::native::capture
